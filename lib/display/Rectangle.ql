package vantel.geom {
    // An axis-aligned rectangle in pixels: right edge x + width, bottom edge
    // y + height. Nothing normalises it: width and height may be zero,
    // negative or NaN, and "empty" is only what isEmpty answers. Natives
    // read the four fields in place (RectangleObject).
    [native(cls="RectangleClass", instance="RectangleObject", methods="auto")]
    public class Rectangle {
        public var x: Number;
        public var y: Number;
        public var width: Number;
        public var height: Number;

        public function Rectangle(x: Number = 0, y: Number = 0, width: Number = 0, height: Number = 0) {
            this.x = x;
            this.y = y;
            this.width = width;
            this.height = height;
        }

        public function get left(): Number {
            return x;
        }
        // The right edge stays.
        public function set left(value: Number): void {
            width = width + (x - value);
            x = value;
        }
        public function get right(): Number {
            return x + width;
        }
        public function set right(value: Number): void {
            width = value - x;
        }
        public function get top(): Number {
            return y;
        }
        public function set top(value: Number): void {
            height = height + (y - value);
            y = value;
        }
        public function get bottom(): Number {
            return y + height;
        }
        public function set bottom(value: Number): void {
            height = value - y;
        }

        public function get topLeft(): Point {
            return new Point(x, y);
        }
        public function set topLeft(value: Point): void {
            width = width + (x - value.x);
            height = height + (y - value.y);
            x = value.x;
            y = value.y;
        }
        // The edges are read through the properties, overrides included.
        public function get bottomRight(): Point {
            return new Point(this.right, this.bottom);
        }
        public function set bottomRight(value: Point): void {
            width = value.x - x;
            height = value.y - y;
        }
        public function get size(): Point {
            return new Point(width, height);
        }
        public function set size(value: Point): void {
            width = value.x;
            height = value.y;
        }

        public function clone(): Rectangle {
            return ownClone();
        }
        public function isEmpty(): Boolean {
            return ownIsEmpty();
        }
        public function setEmpty(): void {
            ownSetEmpty();
        }

        public function inflate(dx: Number, dy: Number): void {
            x = x - dx;
            width = width + 2 * dx;
            y = y - dy;
            height = height + 2 * dy;
        }
        public function inflatePoint(point: Point): void {
            x = x - point.x;
            width = width + 2 * point.x;
            y = y - point.y;
            height = height + 2 * point.y;
        }
        public function offset(dx: Number, dy: Number): void {
            x = x + dx;
            y = y + dy;
        }
        public function offsetPoint(point: Point): void {
            x = x + point.x;
            y = y + point.y;
        }

        // The left and top edges belong to the rectangle, the right and
        // bottom ones do not.
        public function contains(px: Number, py: Number): Boolean {
            return px >= x && px < x + width && py >= y && py < y + height;
        }
        public function containsPoint(point: Point): Boolean {
            return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
        }
        public function containsRect(rect: Rectangle): Boolean {
            var rr: Number = rect.x + rect.width;
            var rb: Number = rect.y + rect.height;
            var r: Number = x + width;
            var b: Number = y + height;
            return rect.x >= x && rect.x < r && rect.y >= y && rect.y < b && rr > x && rr <= r && rb > y && rb <= b;
        }

        public function intersection(toIntersect: Rectangle): Rectangle {
            var result: Rectangle = new Rectangle();
            if (ownIsEmpty() || toIntersect.ownIsEmpty()) {
                result.ownSetEmpty();
                return result;
            }
            result.x = Math.max(x, toIntersect.x);
            result.y = Math.max(y, toIntersect.y);
            result.width = Math.min(x + width, toIntersect.x + toIntersect.width) - result.x;
            result.height = Math.min(y + height, toIntersect.y + toIntersect.height) - result.y;
            if (result.width <= 0 || result.height <= 0) result.ownSetEmpty();
            return result;
        }

        // NaN edges give true: NaN is not <= 0.
        public function intersects(toIntersect: Rectangle): Boolean {
            if (ownIsEmpty() || toIntersect.ownIsEmpty()) return false;
            var ix: Number = Math.max(x, toIntersect.x);
            var iy: Number = Math.max(y, toIntersect.y);
            var w: Number = Math.min(x + width, toIntersect.x + toIntersect.width) - ix;
            var h: Number = Math.min(y + height, toIntersect.y + toIntersect.height) - iy;
            return !(w <= 0 || h <= 0);
        }

        public function union(toUnion: Rectangle): Rectangle {
            if (ownIsEmpty()) return toUnion.ownClone();
            if (toUnion.ownIsEmpty()) return ownClone();
            var nx: Number = Math.min(x, toUnion.x);
            var ny: Number = Math.min(y, toUnion.y);
            var result: Rectangle = new Rectangle(nx, ny, 0, 0);
            result.width = Math.max(x + width, toUnion.x + toUnion.width) - nx;
            result.height = Math.max(y + height, toUnion.y + toUnion.height) - ny;
            return result;
        }

        public function equals(toCompare: Rectangle): Boolean {
            return toCompare.x == x && toCompare.y == y && toCompare.width == width && toCompare.height == height;
        }

        public function toString(): String {
            return "(x=" + x + ", y=" + y + ", w=" + width + ", h=" + height + ")";
        }

        [API("674")]
        public function copyFrom(sourceRect: Rectangle): void {
            x = sourceRect.x;
            y = sourceRect.y;
            width = sourceRect.width;
            height = sourceRect.height;
        }

        [API("674")]
        public function setTo(xa: Number, ya: Number, widtha: Number, heighta: Number): void {
            x = xa;
            y = ya;
            width = widtha;
            height = heighta;
        }

        // This class's own definitions, which a subclass's overrides of the
        // public ones do not reach.
        private function ownIsEmpty(): Boolean {
            return width <= 0 || height <= 0;
        }
        private function ownSetEmpty(): void {
            x = 0;
            y = 0;
            width = 0;
            height = 0;
        }
        private function ownClone(): Rectangle {
            return new Rectangle(x, y, width, height);
        }
    }
}
