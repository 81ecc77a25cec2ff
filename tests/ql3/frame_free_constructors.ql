// Constructors whose first stores give every declared slot its value run
// without a call frame once the stores' offsets are recorded. Instances
// made before and after that, through a subclass first, through a class
// value, and constructors that leave a default in place must all see the
// same values.
class Pair {
    public var x: Number;
    public var y: Number;
    public function Pair(x: Number = 0, y: Number = 0) {
        this.x = x;
        this.y = y;
    }
}
class Tagged extends Pair {
    public var tag: int;
    public function Tagged(t: int) {
        tag = t;
        super(t * 2, t * 3);
    }
}
class Partial {
    public var x: Number;
    public var y: Number;
    public function Partial(x: Number) { this.x = x; }
}
class Counted {
    public var n: int = 7;
    public var w: Number;
    public function Counted(w: Number) { this.w = w; }
}
class Mixed {
    public var i: int;
    public var u: uint;
    public var d: Number;
    public function Mixed(i: int, d: Number) {
        this.i = i;
        this.u = uint(i);
        this.d = d;
    }
}

var t: Tagged = new Tagged(5);
print("subclass first", t.tag, t.x, t.y);
var sum: Number = 0;
for (var i: int = 0; i < 3000; i++) {
    var p: Pair = new Pair(i, -i * 0.5);
    sum += p.x + p.y;
}
print("loop", sum);
print("defaults", new Pair().x, new Pair(1).y, new Pair(NaN, -0).x, 1 / new Pair(NaN, -0).y);
var k: Class = Pair;
var viaClass: Pair = new k(3, 4);
print("through a class value", viaClass.x, viaClass.y, viaClass is Pair);
print("subclass after", new Tagged(-1).x, new Tagged(-1).y, new Tagged(-1).tag);
var part: Partial = new Partial(2);
print("partial", part.x, part.y, isNaN(part.y));
for (i = 0; i < 3; i++) {
    var c: Counted = new Counted(i + 0.25);
    print("declared default kept", c.n, c.w);
}
var m: Mixed = null;
for (i = -2; i <= 2; i++) m = new Mixed(i, i / 4);
print("mixed", m.i, m.u, m.d, new Mixed(-1, 0).u);
