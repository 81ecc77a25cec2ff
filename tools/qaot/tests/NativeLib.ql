package {
    [native(cls="TallyClass", instance="TallyObject", methods="auto", construct="override")]
    public class Tally {
        public native function bump(by:int):int;
        public native function label(prefix:String, n:Number):String;
        public native function reset():void;
        public native static function twice(n:Number):Number;
        public native function gather(first:int, ...rest):int;
        public native function count(...rest):int;

        public function plain(by:int):int {
            return by + 1;
        }

        // Natives called directly by compiled code, one with a rest
        // parameter whose Array is made here.
        public function bumpTwice(by:int):int {
            return bump(bump(by));
        }
        public function gatherThree(a:int, b:int, c:int):int {
            return gather(a, b, c);
        }
        public function gatherOne(a:int):int {
            return gather(a);
        }
        public function countThree(a:int, b:int, c:int):int {
            return count(a, b, c);
        }
    }

    public interface IShape {
        function area():int;
        function scale(k:int):int;
    }

    public class Square implements IShape {
        public var side:int = 3;
        public function extra():int {
            return 7;
        }
        public function area():int {
            return side * side;
        }
        public function scale(k:int):int {
            return side * k;
        }
    }

    // Implements IShape through its base, overriding one of its methods.
    public class BigSquare extends Square {
        override public function area():int {
            return 1000;
        }
    }
}
