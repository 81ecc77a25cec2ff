package {
    public class Counter {
        public var total:int;

        public function add(n:int):int {
            total = total + n;
            return total;
        }

        public function fib(n:int):int {
            if (n < 2) return n;
            return this.fib(n - 1) + this.fib(n - 2);
        }

        public function describe(n:int):String {
            switch (n) {
            case 0: return "none";
            case 1: return "one";
            default: return "many";
            }
        }

        public function scale(a:Number, times:uint):Number {
            var r:Number = 0;
            for (var i:uint = 0; i < times; i++) r += a;
            return r;
        }

        public function greet(name:String):String {
            return "hi " + name;
        }
    }
}
