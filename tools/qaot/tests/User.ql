package {
    // Reaches the library's compiled method through the library's class.
    public class User {
        public function useTally(t:Tally, by:int):int {
            return t.plain(by) * 2;
        }

        // Interface calls: the class's lookup gives the method.
        public function measure(s:IShape):int {
            return s.area() * 100 + s.scale(2);
        }

        // A rest parameter and the arguments object of the callee, filled
        // by compiled callers.
        public function restCount(first:int, ...rest):int {
            return first + rest.length;
        }
        public function argCount(a:int, b:int = 5):int {
            return arguments.length * 10 + b;
        }
        public function callsRest():int {
            return restCount(1, 2, 3, 4) * 100 + argCount(1) + argCount(1, 2) * 1000;
        }

        // An activation with an untyped variable, read by a closure.
        public function captured():* {
            var seen;
            var f:Function = function():* { return seen; };
            return seen;
        }
    }
}
