// Construction of known classes: short constructors, constructors that
// construct their own class or each other, defaults, subclasses, throws.
class Cell {
    public var x: Number;
    public var y: Number;
    public function Cell(x: Number, y: Number = -1) { this.x = x; this.y = y; }
}
class Chain {
    public var next: Chain;
    public var depth: int;
    public function Chain(d: int) { depth = d; if (d > 0) next = new Chain(d - 1); }
}
class Ping {
    public var other: Pong;
    public function Ping(n: int) { if (n > 0) other = new Pong(n - 1); }
}
class Pong {
    public var other: Ping;
    public function Pong(n: int) { if (n > 0) other = new Ping(n - 1); }
}
class Checked {
    public var v: int;
    public function Checked(v: int) { if (v < 0) throw new RangeError("negative " + v); this.v = v; }
}
class Sub extends Cell {
    public function Sub(x: Number) { super(x * 2, x * 3); }
}
var sum: Number = 0;
for (var i: int = 0; i < 5000; i++) {
    var c: Cell = new Cell(i, i + 0.5);
    sum += c.x + c.y;
}
print(sum);
print(new Cell(4).y, new Sub(2).x, new Sub(2).y);
var ch: Chain = new Chain(3);
var depths: String = "";
while (ch) { depths += ch.depth; ch = ch.next; }
print(depths);
var p: Ping = new Ping(3);
print(p.other != null, p.other.other != null, p.other.other.other != null, p.other.other.other.other);
for (var k: int = 1; k >= -1; k--) {
    try {
        print(new Checked(k).v);
    } catch (e: RangeError) {
        print("caught", e.message);
    }
}
