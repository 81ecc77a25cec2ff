package {
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    // Overrides that intersection, intersects and union must not consult,
    // and edges that bottomRight must read through the object.
    class OddRectangle extends Rectangle {
        public function OddRectangle(x: Number, y: Number, w: Number, h: Number) {
            super(x, y, w, h);
        }
        override public function isEmpty(): Boolean {
            return true;
        }
        override public function clone(): Rectangle {
            return new Rectangle(-1, -1, -1, -1);
        }
        override public function get right(): Number {
            return 100;
        }
    }

    public class RectangleCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return "error " + e.errorID;
            }
            return "no error";
        }

        static function r(x: Number, y: Number, w: Number, h: Number): Rectangle {
            return new Rectangle(x, y, w, h);
        }

        public static function main(): void {
            trace(new Rectangle(), new Rectangle().isEmpty(), r(1.5, -2, 3, 4));
            var s: Rectangle = r(0, 0, 10, 10);
            trace("contains", s.contains(0, 0), s.contains(10, 5), s.contains(5, 10), s.contains(9.999, 9.999),
                  s.contains(-0.001, 5), r(0, 0, 0, 0).contains(0, 0));
            trace("containsPoint", s.containsPoint(new Point(0, 0)), s.containsPoint(new Point(10, 0)));
            trace("containsRect", s.containsRect(s), s.containsRect(r(0, 0, 0, 0)), s.containsRect(r(2, 2, 8, 8)),
                  s.containsRect(r(2, 2, 9, 8)));
            var e: Rectangle = r(0, 0, 10, 10);
            e.left = 2;
            trace("left", e);
            e.right = 5;
            trace("right", e);
            e.top = 3;
            e.bottom = 4;
            trace("top bottom", e, e.left, e.right, e.top, e.bottom);
            e.topLeft = new Point(1, 1);
            trace("topLeft", e, e.topLeft);
            e.bottomRight = new Point(6, 7);
            trace("bottomRight", e, e.bottomRight);
            e.size = new Point(2, 3);
            trace("size", e, e.size);
            trace("bottomRight through right", new OddRectangle(0, 0, 1, 1).bottomRight);
            trace("intersection", s.intersection(r(5, 5, 10, 10)), s.intersection(r(10, 0, 5, 5)),
                  s.intersects(r(10, 0, 5, 5)), s.intersects(r(5, 5, 10, 10)));
            trace("intersection of empty", r(0, 0, 0, 5).intersection(null), r(0, 0, 0, 5).intersects(null));
            trace("union", r(0, 0, 0, 0).union(r(5, 5, 1, 1)), r(1, 1, 1, 1).union(r(0, 0, 0, 0)),
                  s.union(r(5, 5, 10, 10)), r(0, 0, 0, 0).union(r(3, 3, -1, 0)));
            var u: Rectangle = r(1, 1, 1, 1);
            trace("union copies", u.union(r(0, 0, 0, 0)) != u);
            var odd: OddRectangle = new OddRectangle(0, 0, 10, 10);
            trace("own definitions", odd.intersection(r(5, 5, 10, 10)), odd.intersects(r(5, 5, 10, 10)),
                  odd.union(r(0, 0, 0, 0)), r(0, 0, 0, 0).union(odd));
            var n: Rectangle = r(0, 0, NaN, 5);
            trace("NaN width", n.isEmpty(), n.intersects(r(3, 1, 2, 2)), n.intersects(r(3, 6, 2, 2)),
                  n.intersection(r(3, 1, 2, 2)));
            trace("empty sizes", r(0, 0, -1, 5).isEmpty(), r(0, 0, 5, 0).isEmpty(), r(0, 0, 5, 5).isEmpty());
            var i: Rectangle = r(0, 0, 10, 10);
            i.inflate(1, 2);
            trace("inflate", i);
            i.inflatePoint(new Point(-1, -2));
            trace("inflatePoint", i);
            i.offset(0.5, -0.5);
            trace("offset", i);
            i.offsetPoint(new Point(-0.5, 0.5));
            trace("offsetPoint", i);
            i.setEmpty();
            trace("setEmpty", i);
            i.setTo(1, 2, 3, 4);
            trace("setTo", i, i.equals(r(1, 2, 3, 4)), i.equals(r(1, 2, 3, 5)), r(NaN, 0, 0, 0).equals(r(NaN, 0, 0, 0)));
            i.copyFrom(s);
            trace("copyFrom", i, i.clone(), i.clone() != i);
            trace("null", errorOf(function (): void { s.union(null); }),
                  errorOf(function (): void { r(0, 0, 0, 0).union(null); }),
                  errorOf(function (): void { s.intersection(null); }),
                  errorOf(function (): void { s.intersects(null); }),
                  errorOf(function (): void { s.equals(null); }),
                  errorOf(function (): void { s.copyFrom(null); }),
                  errorOf(function (): void { s.containsPoint(null); }),
                  errorOf(function (): void { s.containsRect(null); }),
                  errorOf(function (): void { s.inflatePoint(null); }),
                  errorOf(function (): void { s.offsetPoint(null); }),
                  errorOf(function (): void { s.topLeft = null; }),
                  errorOf(function (): void { s.bottomRight = null; }),
                  errorOf(function (): void { s.size = null; }));
        }
    }
}
