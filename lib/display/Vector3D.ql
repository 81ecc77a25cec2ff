package vantel.geom {
    // A point or direction in 3D: x, y, z and a fourth component w that
    // carries a perspective divisor or an angle. Arithmetic is plain double
    // arithmetic in the order written; w takes part only where a method
    // says so. Natives read and write the four fields in place
    // (Vector3DObject).
    [native(cls="Vector3DClass", instance="Vector3DObject", methods="auto")]
    public class Vector3D {
        // Made by the class initialiser, which runs before the class is
        // bound to its name: "this" is the class there.
        public static const X_AXIS: Vector3D = new this(1, 0, 0);
        public static const Y_AXIS: Vector3D = new this(0, 1, 0);
        public static const Z_AXIS: Vector3D = new this(0, 0, 1);

        public var x: Number;
        public var y: Number;
        public var z: Number;
        public var w: Number;

        public function Vector3D(x: Number = 0, y: Number = 0, z: Number = 0, w: Number = 0) {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public function clone(): Vector3D {
            return new Vector3D(x, y, z, w);
        }

        public function dotProduct(a: Vector3D): Number {
            return x * a.x + y * a.y + z * a.z;
        }

        public function crossProduct(a: Vector3D): Vector3D {
            return new Vector3D(y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x, 1);
        }

        public function get length(): Number {
            var s: Number = x * x + y * y + z * z;
            if (s <= 0) return 0;
            return Math.sqrt(s);
        }

        public function get lengthSquared(): Number {
            return x * x + y * y + z * z;
        }

        // The length before normalising; w stays.
        public function normalize(): Number {
            var len: Number = this.length;
            var k: Number = len == 0 ? 0 : 1 / len;
            x = x * k;
            y = y * k;
            z = z * k;
            return len;
        }

        public function scaleBy(s: Number): void {
            x = x * s;
            y = y * s;
            z = z * s;
        }

        public function incrementBy(a: Vector3D): void {
            x = x + a.x;
            y = y + a.y;
            z = z + a.z;
        }

        public function decrementBy(a: Vector3D): void {
            x = x - a.x;
            y = y - a.y;
            z = z - a.z;
        }

        public function add(a: Vector3D): Vector3D {
            return new Vector3D(x + a.x, y + a.y, z + a.z);
        }

        public function subtract(a: Vector3D): Vector3D {
            return new Vector3D(x - a.x, y - a.y, z - a.z);
        }

        public function negate(): void {
            x = -x;
            y = -y;
            z = -z;
        }

        public function equals(toCompare: Vector3D, allFour: Boolean = false): Boolean {
            return x == toCompare.x && y == toCompare.y && z == toCompare.z && (!allFour || w == toCompare.w);
        }

        // Strictly within the tolerance in every compared component.
        public function nearEquals(toCompare: Vector3D, tolerance: Number, allFour: Boolean = false): Boolean {
            var d: Number = x - toCompare.x;
            if (!((d < 0 ? 0 - d : d) < tolerance)) return false;
            d = y - toCompare.y;
            if (!((d < 0 ? 0 - d : d) < tolerance)) return false;
            d = z - toCompare.z;
            if (!((d < 0 ? 0 - d : d) < tolerance)) return false;
            if (allFour) {
                d = w - toCompare.w;
                if (!((d < 0 ? 0 - d : d) < tolerance)) return false;
            }
            return true;
        }

        // Divides x, y and z by w.
        public function project(): void {
            var k: Number = 1 / w;
            x = x * k;
            y = y * k;
            z = z * k;
        }

        public function toString(): String {
            return "Vector3D(" + x + ", " + y + ", " + z + ")";
        }

        [API("674")]
        public function copyFrom(sourceVector3D: Vector3D): void {
            x = sourceVector3D.x;
            y = sourceVector3D.y;
            z = sourceVector3D.z;
        }

        [API("674")]
        public function setTo(xa: Number, ya: Number, za: Number): void {
            x = xa;
            y = ya;
            z = za;
        }

        // In radians. Content that asks for it has the cosine clamped to
        // [-1, 1], so parallel vectors give 0 rather than NaN.
        public static function angleBetween(a: Vector3D, b: Vector3D): Number {
            var d: Number = a.x * b.x + a.y * b.y + a.z * b.z;
            var c: Number = d / (a.length * b.length);
            if (compatibilityCheck(3109405)) {
                if (c < -1) c = -1;
                if (c > 1) c = 1;
            }
            return Math.acos(c);
        }

        public static function distance(pt1: Vector3D, pt2: Vector3D): Number {
            return pt1.subtract(pt2).length;
        }
    }
}
