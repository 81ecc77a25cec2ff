package {
    import vantel.geom.ColorTransform;
    import vantel.geom.Matrix;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    // The operations of differential/geom.js on the same edge and
    // pseudo-random inputs, line for line: both outputs must be this
    // case's .out.
    public class GeomDifferential {
        static const EDGES: Array = [0, -0, 1, -1, 0.5, -2.5, 0.1, 1638.4, -7, 12.75, 0.001, 65535.75, NaN,
                                     Infinity, -Infinity, 3];
        static const ANGLES: Array = [0, 1, -7, 12.75, 0.75, Math.PI / 2, Math.PI, -Math.PI / 4, 0.5, 100, NaN,
                                      Infinity, 3, -0.25];
        static var seed: Number = 20261218;

        static function next(): Number {
            seed = (seed * 48271) % 2147483647;
            return seed / 2147483647 * 200 - 100;
        }

        static function value(i: int, k: int): Number {
            return i < EDGES.length ? EDGES[(i + k * 5) % EDGES.length] : next();
        }

        static function angle(i: int, k: int): Number {
            return ANGLES[(i * 3 + k) % ANGLES.length];
        }

        public static function main(): void {
            for (var i: int = 0; i < 216; i++) {
                var v: Array = [];
                for (var k: int = 0; k < 8; k++) v.push(value(i, k));
                var p: Point = new Point(v[0], v[1]), q: Point = new Point(v[2], v[3]);
                trace("p", p.add(q), p.subtract(q), p.length, Point.distance(p, q), Point.interpolate(p, q, v[4]),
                      Point.polar(v[5], angle(i, 0)), p.equals(q), p.equals(new Point(v[0], v[1])));
                p.normalize(v[7]);
                q.offset(v[4], v[5]);
                trace("n", p, q);

                var r: Rectangle = new Rectangle(v[0], v[1], v[2], v[3]), s: Rectangle = new Rectangle(v[4], v[5],
                                                                                                      v[6], v[7]);
                trace("r", r.intersection(s), r.union(s), r.intersects(s), r.contains(v[4], v[5]), r.containsRect(s),
                      r.isEmpty());
                r.inflate(v[6], v[7]);
                s.left = v[0];
                s.bottom = v[1];
                trace("e", r, s, s.right);
                s.top = v[2];
                s.right = v[3];
                trace("f", s);

                var m: Matrix = new Matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
                var n: Matrix = new Matrix(v[6], v[7], v[0], v[3], v[2], v[1]);
                var box: Matrix = new Matrix(v[1], 0, 0, v[2], v[3], v[4]);
                var mn: Matrix = m.clone();
                mn.concat(n);
                box.concat(new Matrix(v[5], 0, 0, v[6], v[7], v[0]));
                var inv: Matrix = m.clone();
                inv.invert();
                var boxInv: Matrix = box.clone();
                boxInv.invert();
                trace("m", mn, box, inv, boxInv);
                var g: Matrix = new Matrix();
                g.createGradientBox(v[0], v[1], angle(i, 1), v[3], v[4]);
                var rot: Matrix = m.clone();
                rot.rotate(angle(i, 2));
                rot.scale(v[6], v[7]);
                rot.translate(v[0], v[1]);
                trace("g", g, rot, m.transformPoint(q), m.deltaTransformPoint(q));

                var t: ColorTransform = new ColorTransform(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
                var u: ColorTransform = new ColorTransform(v[7], v[6], v[5], v[4], v[3], v[2], v[1], v[0]);
                var colour: uint = t.color;
                t.concat(u);
                u.color = uint(seed * 2 + 1);
                trace("c", colour, t, u, u.color);
            }
        }
    }
}
