// Overridden getters called from the base class, static accessors.
class Shape {
    public function get area(): Number { return 0; }
    public function get name(): String { return "shape"; }
    public function describe(): String { return name + " " + area; }
}
class Square extends Shape {
    private var side: Number;
    public function Square(s: Number) { side = s; }
    override public function get area(): Number { return side * side; }
    override public function get name(): String { return "square"; }
}
class Registry {
    private static var _count: int = 0;
    public static function get count(): int { return _count; }
    public static function set count(v: int): void { _count = v < 0 ? 0 : v; }
}
print(new Shape().describe(), new Square(3).describe());
Registry.count = 5;
print(Registry.count);
Registry.count = -2;
print(Registry.count);
