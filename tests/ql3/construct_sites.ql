// Construction of known classes from compiled code, each site run several
// times so that its later runs take the recorded initializer: defaults of
// every form, initial field values, a subclass through super, a throwing
// constructor, a class object read before its script ran. Getters read
// through a typed receiver reach the receiver's own override, and a null
// receiver raises 1009.
package {
    class Base {
        public var n: Number;
        public var i: int = 7;
        public var flag: Boolean = true;
        public var label: String = "base";
        public var half: Number = 0.5;
        public var any: *;

        public function Base(a: Number = 0.25, b: int = -3, c: Boolean = true, s: String = null, u: * = undefined) {
            print("Base", a, b, c, s, u, "fields", n, i, flag, label, half, any);
            n = a;
            i += b;
        }

        public function get twice(): Number {
            return n * 2;
        }
    }

    class Derived extends Base {
        public function Derived(a: Number) {
            super(a, 1, false, "d");
        }

        override public function get twice(): Number {
            return -n;
        }
    }

    class Fails {
        public function Fails(k: int) {
            if (k == 2) throw new Error("fails at " + k);
        }
    }

    function make(k: int): Base {
        return k % 2 ? new Derived(k) : new Base(k + 0.5);
    }

    function run(): void {
        var b: Base;
        for (var k: int = 0; k < 3; k++) {
            b = new Base();
            print(b.twice, b.i);
        }
        for (k = 0; k < 4; k++) {
            b = make(k);
            print(b.twice, b is Derived, b.label);
        }
        for (k = 0; k < 3; k++) {
            b = new Base(k, k, k == 1, "s" + k, k);
            print(b.n, b.i);
        }
        for (k = 0; k < 4; k++) {
            try {
                new Fails(k);
                print("made", k);
            } catch (e: Error) {
                print(e.message);
            }
        }
        var none: Base = null;
        for (k = 0; k < 2; k++) {
            try {
                print(none.twice);
            } catch (e: TypeError) {
                print("TypeError", e.errorID);
            }
            none = k == 0 ? null : new Base();
        }
    }

    run();
}
