package {
    public class Sums {
        public var calls:int;

        public function add(a:int, b:int):int {
            calls = calls + 1;
            return a + b;
        }

        public function half(n:Number):Number {
            return n / 2;
        }

        public function greet(name:String):String {
            return "hi " + name;
        }

        public function scaled(n:int, k:int = 3):int {
            return this.add(n * k, 0);
        }
    }
}
