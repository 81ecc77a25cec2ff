// Typed field reads and writes at one site over objects of the declared
// class and of subclasses laid out after it (one extending a native class):
// the site's first object is a subclass instance, the same site then reads
// the class's own instances, and a null object still raises 1009 once the
// site knows its offsets.
package {
    class Vec {
        public var x: Number = 1;
        public var y: Number = 2;
        public var name: String = "vec";
    }

    class Vec3 extends Vec {
        public var z: Number = 3;
        public var tag: String = "v3";
    }

    class Fault extends Error {
        public var code: int = 11;
        public var weight: Number = 0.5;

        public function Fault(m: String) {
            super(m);
        }
    }

    function sum(a: Vec, b: Vec): Number {
        a.x += b.y;
        return a.x + a.y + b.x;
    }

    function describe(v: Vec): String {
        return v.name + ":" + v.x + "," + v.y;
    }

    function faultOf(f: Fault): String {
        f.code++;
        return f.message + " " + f.code + " " + f.weight;
    }

    function run(): void {
        var list: Array = [new Vec3(), new Vec(), new Vec3(), new Vec()];
        for (var k: int = 0; k < list.length; k++) {
            var v: Vec = list[k];
            print(sum(v, list[(k + 1) % 4]), describe(v));
        }
        var w: Vec3 = new Vec3();
        w.z += w.x;
        print(w.z, w.tag, describe(w));
        for (k = 0; k < 3; k++) print(faultOf(new Fault("f" + k)));
        var none: Vec = null;
        for (k = 0; k < 2; k++) {
            try {
                print(describe(none));
            } catch (e: TypeError) {
                print("TypeError", e.errorID);
            }
            none = new Vec3();
        }
    }

    run();
}
