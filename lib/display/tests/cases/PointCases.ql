package {
    import vantel.geom.Point;

    // A subclass whose overrides the class's own calls must not reach,
    // except the length getter, which normalize reads through the object.
    class LongPoint extends Point {
        public function LongPoint(x: Number, y: Number) {
            super(x, y);
        }
        override public function get length(): Number {
            return 10;
        }
        override public function subtract(v: Point): Point {
            return new Point(1000, 1000);
        }
    }

    public class PointCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return "error " + e.errorID;
            }
            return "no error";
        }

        public static function main(): void {
            trace(new Point(), new Point(0, 0.5), new Point(3, 4).length);
            var a: Point = new Point(1, 2);
            var b: Point = new Point(5, 10);
            trace("add", a.add(b), "subtract", a.subtract(b), "clone", a.clone(), a.clone() != a);
            trace("interpolate", Point.interpolate(a, b, 1), Point.interpolate(a, b, 0),
                  Point.interpolate(a, b, 0.5), Point.interpolate(a, b, 2));
            var p: Point = new Point(3, 4);
            p.normalize(5);
            trace("normalize", p);
            p = new Point(0, 0);
            p.normalize(5);
            trace("normalize zero", p);
            p = new Point(1, 0);
            p.normalize(-1);
            trace("normalize negative", p);
            p = new Point(NaN, 1);
            p.normalize(1);
            trace("normalize NaN", p);
            p = new LongPoint(3, 4);
            p.normalize(5);
            trace("normalize overridden length", p);
            trace("polar", Point.polar(2, 0), "distance", Point.distance(new Point(0, 0), new Point(3, 4)));
            trace("distance with overridden subtract", Point.distance(new LongPoint(0, 0), new Point(3, 4)));
            trace("equals", a.equals(new Point(1, 2)), a.equals(new Point(1, 3)),
                  new Point(NaN, 0).equals(new Point(NaN, 0)), new Point(0, 0).equals(new Point(-0, 0)));
            p = new Point(1, 1);
            p.offset(0.1, 0.2);
            trace("offset", p);
            p.setTo(7, 8);
            trace("setTo", p);
            p.copyFrom(a);
            trace("copyFrom", p);
            trace("infinite", new Point(Infinity, -Infinity), new Point(Infinity, 0).length);
            trace("null", errorOf(function (): void { a.add(null); }),
                  errorOf(function (): void { a.subtract(null); }),
                  errorOf(function (): void { a.equals(null); }),
                  errorOf(function (): void { a.copyFrom(null); }),
                  errorOf(function (): void { Point.interpolate(null, a, 0.5); }),
                  errorOf(function (): void { Point.interpolate(a, null, 0.5); }),
                  errorOf(function (): void { Point.distance(null, a); }),
                  errorOf(function (): void { Point.distance(a, null); }));
        }
    }
}
