// Property access on a typed object: fields of a sealed class.
class Cell {
    public var a: int = 0;
    public var b: int = 1;
    public var c: Number = 0;
}
var o: Cell = new Cell();
for (var i: int = 0; i < 5000000; i++) {
    o.a = (o.a + o.b) % 65536;
    o.b = (o.b + 3) % 1024;
    o.c = o.c + o.a * 0.5;
}
print(o.a, o.b, o.c);
