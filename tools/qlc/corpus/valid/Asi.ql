// Semicolons left out at line ends.
package corpus.asi {
    import corpus.names.Shape
    public class Asi {
        public var a: int = 1
        public var b: int
        public function Asi() {
            var x = 1
            var y = x
            ++y
            x = y
            --x
            var s: String = "s"
            if (x > y) return
            x++
            y--
            trace(x, y)
            var f: Function = function () {
                return
            }
            var o: Object = {
                a: 1,
                b: 2
            }
            var z = x
                + y
                * 2
            do x++
            while (x < 10)
            throw new Error("never") }
        public function get value(): int { return a }
        public function set value(v: int): void { a = v }
    }
}
