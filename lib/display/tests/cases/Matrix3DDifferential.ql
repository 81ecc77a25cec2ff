package {
    import vantel.geom.Matrix3D;
    import vantel.geom.PerspectiveProjection;
    import vantel.geom.Utils3D;
    import vantel.geom.Vector3D;

    // Matrix3D, PerspectiveProjection and Utils3D on pseudo-random inputs;
    // differential/matrix3d.js computes the same in Node.js in single
    // precision and checks this case's expected output against it. A line
    // whose label starts with "~" went through sin, cos or atan2.
    public class Matrix3DDifferential {
        static var seed: Number = 20250101;

        // Park-Miller: exact in doubles, so Node draws the same numbers.
        static function next(range: Number): Number {
            seed = (seed * 16807) % 2147483647;
            return seed / 2147483647 * 2 * range - range;
        }

        static function randomMatrix(): Matrix3D {
            var v: Vector.<Number> = new Vector.<Number>();
            for (var i: int = 0; i < 16; i++) v.push(next(4) + (i % 5 == 0 ? 10 : 0));
            return new Matrix3D(v);
        }

        static function randomVector(range: Number): Vector3D {
            return new Vector3D(next(range), next(range), next(range), next(range));
        }

        static function all(v: Vector3D): String {
            return v.x + " " + v.y + " " + v.z + " " + v.w;
        }

        static function raw(m: Matrix3D): String {
            return m.rawData.join(" ");
        }

        public static function main(): void {
            var i: int;
            for (i = 0; i < 4; i++) {
                var a: Matrix3D = randomMatrix();
                var b: Matrix3D = randomMatrix();
                var ab: Matrix3D = a.clone();
                ab.append(b);
                var ba: Matrix3D = a.clone();
                ba.prepend(b);
                trace("append", raw(ab));
                trace("prepend", raw(ba));
                trace("determinant", a.determinant);
                var inv: Matrix3D = a.clone();
                trace("invert", inv.invert(), raw(inv));
                var v: Vector3D = randomVector(50);
                trace("transformVector", all(a.transformVector(v)));
                trace("deltaTransformVector", all(a.deltaTransformVector(v)));
                var t: Matrix3D = a.clone();
                t.appendTranslation(next(100), next(100), next(100));
                t.prependTranslation(next(100), next(100), next(100));
                t.appendScale(next(3), next(3), next(3));
                t.prependScale(next(3), next(3), next(3));
                trace("translate scale", raw(t));
            }
            for (i = 0; i < 4; i++) {
                var r: Matrix3D = new Matrix3D();
                r.appendRotation(next(360), randomVector(1));
                r.prependRotation(next(360), randomVector(1));
                trace("~rotate", raw(r));
                var p: Matrix3D = new Matrix3D();
                p.appendTranslation(next(10), next(10), next(10));
                p.appendRotation(next(360), randomVector(1), randomVector(20));
                p.prependRotation(next(360), randomVector(1), randomVector(20));
                trace("~rotate about pivot", raw(p));
                trace("~rotated vector", all(p.transformVector(randomVector(30))));
                var q: Matrix3D = p.clone();
                trace("~rotated inverse", q.invert(), raw(q));
            }
            for (i = 0; i < 4; i++) {
                var pp: PerspectiveProjection = new PerspectiveProjection();
                pp.fieldOfView = 90 + next(80);
                trace("~focalLength", pp.fieldOfView, pp.focalLength);
                var shown: Matrix3D = pp.toMatrix3D();
                shown.appendTranslation(next(5), next(5), 0);
                trace("~toMatrix3D", raw(shown));
                var w: Vector3D = randomVector(100);
                w.z = 300 + next(200);
                trace("~projectVector", all(Utils3D.projectVector(shown, w)));
                var verts: Vector.<Number> = new Vector.<Number>();
                for (var k: int = 0; k < 6; k++) verts.push(k % 3 == 2 ? 300 + next(200) : next(100));
                var projected: Vector.<Number> = new Vector.<Number>();
                var uvts: Vector.<Number> = new Vector.<Number>();
                Utils3D.projectVectors(shown, verts, projected, uvts);
                trace("~projectVectors", projected.join(" "), uvts.join(" "));
                var out: Vector.<Number> = new Vector.<Number>();
                shown.transformVectors(verts, out);
                trace("~transformVectors", out.join(" "));
            }
        }
    }
}
