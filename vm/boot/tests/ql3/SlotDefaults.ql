// Instances of classes whose slots declare default values, made in every
// way an instance is made; each line of `result` names what was read.
package {
    public class Defaults {
        public var n: int = 5;
        public var u: uint = 4000000000;
        public var d: Number = 1.5;
        public var nan: Number = NaN;
        public var b: Boolean = true;
        public var s: String = "x";
        public var a = 1;
        public var o: Object = "obj";
        public const c: int = 7;
        public var zero: int;
        public var nothing: String;
        public var untyped;
    }

    public class Base {
        public var baseTag: String = "base";
        public var seenInBase: String;

        public function Base() {
            // The subclass's defaults are in place before this runs.
            seenInBase = describe();
        }

        public function describe(): String {
            return "Base";
        }
    }

    public class Derived extends Base {
        public var own: int = 9;

        public function Derived() {
            super();
        }

        override public function describe(): String {
            return "own=" + own + " baseTag=" + baseTag;
        }
    }

    public dynamic class Bag extends Array {
        public var label: String = "bag";
        public var weight: int = 12;
    }

    public class Failure extends Error {
        public var code: int = 77;

        public function Failure(message: String) {
            super(message);
        }
    }

    public var result: String = "";

    var x: Defaults = new Defaults();
    result += "new: " + x.n + " " + x.u + " " + x.d + " " + x.nan + " " + x.b + " " + x.s + " " + x.a + " " +
        x.o + " " + x.c + " " + x.zero + " " + x.nothing + " " + x.untyped + "\n";
    var k: Class = Defaults;
    var y = new k();
    result += "class value: " + y.n + " " + y.s + " " + y.a + " " + y.c + "\n";
    var dv: Derived = new Derived();
    result += "derived: " + dv.own + " " + dv.baseTag + " " + dv.seenInBase + "\n";
    var bag: Bag = new Bag();
    bag[0] = 1;
    bag[1] = 2;
    result += "array subclass: " + bag.label + " " + bag.weight + " " + bag.length + "\n";
    var f: Failure = new Failure("m");
    result += "error subclass: " + f.code + " " + f.message;
}
