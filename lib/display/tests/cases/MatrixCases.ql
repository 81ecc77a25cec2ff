package {
    import vantel.geom.Matrix;
    import vantel.geom.Point;
    import vantel.geom.Vector3D;

    // An override that invert and createGradientBox must not consult.
    class LoudMatrix extends Matrix {
        override public function identity(): void {
            a = 99;
        }
        override public function createBox(sx: Number, sy: Number, r: Number = 0, x: Number = 0,
                                           y: Number = 0): void {
            a = 99;
        }
    }

    public class MatrixCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return "error " + e.errorID;
            }
            return "no error";
        }

        static function inverted(m: Matrix): Matrix {
            m.invert();
            return m;
        }

        static function concat(m: Matrix, n: Matrix): Matrix {
            m.concat(n);
            return m;
        }

        // The sign of each field, which toString cannot show for zeros.
        static function signs(m: Matrix): String {
            var out: Array = [];
            for each (var v: Number in [m.a, m.b, m.c, m.d, m.tx, m.ty])
                out.push(v == 0 ? (1 / v < 0 ? "-0" : "+0") : String(v));
            return out.join(" ");
        }

        public static function main(): void {
            trace(new Matrix(), new Matrix(1, 2, 3, 4, 5, 6).clone());
            trace("invert", inverted(new Matrix(2, 0, 0, 4, 10, 20)), inverted(new Matrix(1, 2, 2, 4, 5, 5)),
                  inverted(new Matrix(0, 0, 0, 1, 3, 3)), inverted(new Matrix(1, 2, 3, 4, 5, 6)),
                  inverted(new Matrix(NaN, 1, 0, 1, 0, 0)));
            var l: Matrix = new LoudMatrix();
            l.setTo(1, 2, 2, 4, 5, 5);
            l.invert();
            trace("invert to own identity", l);
            var t: Matrix = new Matrix(1, 0, 0, 1, 10, 0);
            var s: Matrix = new Matrix(2, 0, 0, 2, 0, 0);
            trace("concat", concat(t.clone(), s).transformPoint(new Point(0, 0)),
                  concat(s.clone(), t).transformPoint(new Point(0, 0)));
            trace("concat general", concat(new Matrix(1, 2, 3, 4, 5, 6), new Matrix(7, 8, 9, 10, 11, 12)),
                  signs(concat(new Matrix(-1, 0, 0, 1, 0, 0), new Matrix(0, 0, 0, 0, 0, 0))),
                  signs(concat(new Matrix(1, NaN, 0, 1, 0, 0), new Matrix(-1, 0, 0, 1, 0, 0))));
            var g: Matrix = new Matrix();
            g.createGradientBox(1638.4, 1638.4);
            trace("createGradientBox", g, signs(g));
            g = new LoudMatrix();
            g.createGradientBox(100, 50, 0.5, 1, 2);
            trace("createGradientBox own createBox", g);
            g.createBox(2, 3);
            trace("createBox", g);
            g = new Matrix();
            g.createBox(2, 3, Math.PI / 2, 4, 5);
            trace("createBox rotated", g);
            var r: Matrix = new Matrix();
            r.rotate(Math.PI / 2);
            trace("rotate", r, Math.abs(r.a) < 1e-15, Math.abs(r.d) < 1e-15);
            r = new Matrix(1, 2, 3, 4, 5, 6);
            r.rotate(0.25);
            trace("rotate general", r);
            r.identity();
            trace("identity", r);
            r.translate(1.5, -2);
            r.scale(2, 3);
            trace("translate scale", r);
            var m: Matrix = new Matrix(1, 2, 3, 4, 5, 6);
            trace("points", m.transformPoint(new Point(1, 1)), m.deltaTransformPoint(new Point(1, 1)));
            var c: Matrix = new Matrix();
            c.copyFrom(m);
            trace("copyFrom", c);
            c.setTo(6, 5, 4, 3, 2, 1);
            trace("setTo", c);
            var rm: Matrix = new Matrix(1, 2, 3, 4, 5, 6);
            var v: Vector3D = new Vector3D(-1, -1, -1, 42);
            var rows: Array = [];
            for (var i: uint = 0; i < 3; i++) {
                rm.copyRowTo(i, v);
                rows.push(v.x + "," + v.y + "," + v.z + "," + v.w);
                rm.copyColumnTo(i, v);
                rows.push(v.x + "," + v.y + "," + v.z + "," + v.w);
            }
            trace("rows and columns", rows.join(" "));
            rm.copyRowTo(3, null);
            rm.copyColumnTo(7, null);
            rm.copyRowFrom(3, null);
            rm.copyColumnFrom(3, null);
            rm.copyRowFrom(2, new Vector3D(7, 8, 9));
            trace("past the rows", rm);
            rm.copyColumnFrom(2, new Vector3D(7, 8, 9));
            trace("column 2 from", rm);
            rm.copyRowFrom(0, new Vector3D(10, 11, 12));
            rm.copyRowFrom(1, new Vector3D(13, 14, 15));
            trace("rows from", rm);
            rm.copyColumnFrom(0, new Vector3D(-1, -2, -3));
            rm.copyColumnFrom(1, new Vector3D(-4, -5, -6));
            trace("columns from", rm);
            trace("null vector", errorOf(function (): void { rm.copyRowTo(0, null); }),
                  errorOf(function (): void { rm.copyColumnTo(2, null); }),
                  errorOf(function (): void { rm.copyRowFrom(1, null); }),
                  errorOf(function (): void { rm.copyColumnFrom(0, null); }));
            trace("non-finite", new Matrix(Infinity, 0, 0, -Infinity, NaN, 0));
            trace("null", errorOf(function (): void { m.concat(null); }),
                  errorOf(function (): void { m.transformPoint(null); }),
                  errorOf(function (): void { m.deltaTransformPoint(null); }),
                  errorOf(function (): void { m.copyFrom(null); }));
        }
    }
}
