// Fields, a constructor, methods and toString on a plain class.
class Point {
    public var x: Number;
    public var y: Number;
    public function Point(x: Number, y: Number) {
        this.x = x;
        this.y = y;
    }
    public function length(): Number { return Math.sqrt(x * x + y * y); }
    public function toString(): String { return "(" + x + ", " + y + ")"; }
}
var p: Point = new Point(3, 4);
print(p.x, p.y, p.length());
print(p);
print("at " + p);
p.x = 6;
p.y = 8;
print(p.length());
