// Optional parameters: literal defaults, a named constant, undefined and null.
function greet(name: String = "world", punct: String = "!"): String { return "hello " + name + punct; }
print(greet());
print(greet("you"));
print(greet("you", "?"));
function scale(n: Number, k: Number = 2, offset: int = -1): Number { return n * k + offset; }
print(scale(5), scale(5, 3), scale(5, 3, 10));
const LIMIT: int = 4;
function clamp(n: int, hi: int = LIMIT): int { return n > hi ? hi : n; }
print(clamp(10), clamp(10, 6), clamp(2));
function noValue(a: * = undefined, b: Object = null): String { return a + " " + b; }
print(noValue());
class Box {
    public var size: int;
    public function Box(size: int = 3) { this.size = size; }
    public function grow(by: int = 1): int { return size += by; }
}
var box: Box = new Box();
print(box.size, box.grow(), box.grow(10), new Box(8).size);
