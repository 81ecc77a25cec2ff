// An application over the builtin block: its entry script makes an object of
// its own class, calls it and leaves the result in a global.
package {
    public class Counter {
        public var n: int = 0;

        public function bump(): int {
            n = n + 1;
            return n;
        }
    }

    public var result: int = 0;

    var counter: Counter = new Counter();
    counter.bump();
    counter.bump();
    result = counter.bump() * 10 + 2;
}
