package vantel.geom {
    // A point or a two-dimensional vector in pixels. The fields hold no
    // invariant; NaN and infinities pass through the arithmetic.
    public class Point {
        public var x: Number;
        public var y: Number;

        public function Point(x: Number = 0, y: Number = 0) {
            this.x = x;
            this.y = y;
        }

        public function get length(): Number {
            return Math.sqrt(x * x + y * y);
        }

        public function clone(): Point {
            return new Point(x, y);
        }

        public function offset(dx: Number, dy: Number): void {
            x = x + dx;
            y = y + dy;
        }

        public function equals(toCompare: Point): Boolean {
            return toCompare.x == x && toCompare.y == y;
        }

        public function subtract(v: Point): Point {
            return ownSubtract(v);
        }

        public function add(v: Point): Point {
            return new Point(x + v.x, y + v.y);
        }

        // The length is read through the property, so that a subclass's
        // override is the one used.
        public function normalize(thickness: Number): void {
            var len: Number = this.length;
            if (len > 0) {
                var k: Number = thickness / len;
                x = x * k;
                y = y * k;
            }
        }

        public function toString(): String {
            return "(x=" + x + ", y=" + y + ")";
        }

        [API("674")]
        public function copyFrom(sourcePoint: Point): void {
            x = sourcePoint.x;
            y = sourcePoint.y;
        }

        [API("674")]
        public function setTo(xa: Number, ya: Number): void {
            x = xa;
            y = ya;
        }

        // p2 is read before p1.
        public static function interpolate(pt1: Point, pt2: Point, f: Number): Point {
            return new Point(pt2.x + f * (pt1.x - pt2.x), pt2.y + f * (pt1.y - pt2.y));
        }

        // This class's own subtract, whatever a subclass of pt1 defines.
        public static function distance(pt1: Point, pt2: Point): Number {
            return pt1.ownSubtract(pt2).length;
        }

        public static function polar(len: Number, angle: Number): Point {
            return new Point(len * Math.cos(angle), len * Math.sin(angle));
        }

        private function ownSubtract(v: Point): Point {
            return new Point(x - v.x, y - v.y);
        }
    }
}
