package {
    import vantel.geom.Orientation3D;
    import vantel.geom.Vector3D;

    public class Vector3DCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return "error " + e.errorID;
            }
            return "no error";
        }

        static function all(v: Vector3D): String {
            return v + " w=" + v.w;
        }

        public static function main(): void {
            trace(new Vector3D(), all(new Vector3D(1, 2, 3, 4).clone()));
            trace("axes", all(Vector3D.X_AXIS), all(Vector3D.Y_AXIS), all(Vector3D.Z_AXIS));
            trace("cross", all(Vector3D.X_AXIS.crossProduct(Vector3D.Y_AXIS)),
                  all(new Vector3D(1, 2, 3, 9).add(new Vector3D(1, 1, 1, 9))),
                  all(new Vector3D(1, 2, 3, 9).subtract(new Vector3D(1, 1, 1, 9))));
            trace("dot", new Vector3D(1, 2, 3, 100).dotProduct(new Vector3D(4, 5, 6, 100)),
                  new Vector3D(3, 4, 12).length, new Vector3D(3, 4, 12).lengthSquared,
                  new Vector3D(NaN, 0, 0).length, new Vector3D(0, 0, 0).length);
            var n: Vector3D = new Vector3D(3, 4, 0, 7);
            var z: Vector3D = new Vector3D();
            trace("normalize", n.normalize(), all(n), z.normalize(), all(z));
            var s: Vector3D = new Vector3D(1, -2, 3, 5);
            s.scaleBy(2);
            var s2: Vector3D = s.clone();
            s2.negate();
            trace("scaleBy negate", all(s), all(s2));
            var i: Vector3D = new Vector3D(1, 1, 1, 1);
            i.incrementBy(new Vector3D(1, 2, 3, 4));
            var d: Vector3D = i.clone();
            d.decrementBy(new Vector3D(0.5, 0.5, 0.5, 9));
            trace("increment decrement", all(i), all(d));
            var a: Vector3D = new Vector3D(1, 2, 3, 4);
            trace("equals", a.equals(new Vector3D(1, 2, 3, 5)), a.equals(new Vector3D(1, 2, 3, 5), true),
                  a.equals(a.clone(), true), new Vector3D(NaN).equals(new Vector3D(NaN)));
            var b: Vector3D = new Vector3D(1, 2, 3, 0);
            trace("nearEquals", b.nearEquals(new Vector3D(1.05, 2, 3, 9), 0.1),
                  b.nearEquals(new Vector3D(1.05, 2, 3, 9), 0.1, true), b.nearEquals(b.clone(), 0),
                  b.nearEquals(new Vector3D(0.95, 2, 3, 0), 0.1, true), b.nearEquals(new Vector3D(1.2, 2, 3), 0.1),
                  all(b));
            var p: Vector3D = new Vector3D(2, 4, 6, 2);
            p.project();
            var p0: Vector3D = new Vector3D(2, 0, -1, 0);
            p0.project();
            trace("project", all(p), all(p0));
            trace("angleBetween", Vector3D.angleBetween(Vector3D.X_AXIS, Vector3D.Y_AXIS) == Math.PI / 2,
                  Vector3D.angleBetween(new Vector3D(1, 0, 0), new Vector3D(2, 0, 0)),
                  Vector3D.angleBetween(new Vector3D(1, 0, 0), new Vector3D()),
                  Vector3D.angleBetween(new Vector3D(1, 0, 0), new Vector3D(-3, 0, 0)) == Math.PI);
            trace("distance", Vector3D.distance(new Vector3D(1, 2, 3), new Vector3D(4, 6, 15)));
            var c: Vector3D = new Vector3D(0, 0, 0, 8);
            c.copyFrom(new Vector3D(1, 2, 3, 4));
            var t: Vector3D = new Vector3D(0, 0, 0, 8);
            t.setTo(5, 6, 7);
            trace("copyFrom setTo", all(c), all(t));
            trace("text", new Vector3D(0.1, -0, 1e21), new Vector3D(Infinity, -Infinity, NaN));
            Vector3D.X_AXIS.x = 5;
            trace("mutable constant", Vector3D.X_AXIS, errorOf(function (): void {
                Object(Vector3D).X_AXIS = null;
            }));
            trace("orientation", Orientation3D.EULER_ANGLES, Orientation3D.AXIS_ANGLE, Orientation3D.QUATERNION,
                  new Orientation3D() != null);
            trace("null", errorOf(function (): void { a.dotProduct(null); }),
                  errorOf(function (): void { a.crossProduct(null); }),
                  errorOf(function (): void { a.incrementBy(null); }),
                  errorOf(function (): void { a.add(null); }),
                  errorOf(function (): void { a.equals(null); }),
                  errorOf(function (): void { a.nearEquals(null, 1); }),
                  errorOf(function (): void { a.copyFrom(null); }),
                  errorOf(function (): void { Vector3D.angleBetween(a, null); }),
                  errorOf(function (): void { Vector3D.distance(null, a); }));
        }
    }
}
