// Declared field defaults of new instances. A constructor whose first
// stores give every Number field its value may skip the defaults; a read,
// a call, a setter or a coercion before a field's first store still sees
// the default, as does an instance whose constructor leaves a field alone.
class Pair {
    public var x: Number;
    public var y: Number;
    public function Pair(x: Number, y: Number) { this.x = x; this.y = y; }
    public function add(v: Pair): Pair { return new Pair(x + v.x, y + v.y); }
}
class Early {
    public var x: Number;
    public var y: Number = 7;
    public function Early(a: Number) { this.x = a + 1; print("early", x, y); this.y = a; }
}
class Reads {
    public var x: Number;
    public var y: Number;
    public function Reads(a: Number) { this.x = show(); this.y = a; }
    public function show(): Number { print("reads", x, y); return 3; }
}
class Twice {
    public var x: Number;
    public var y: Number;
    public function Twice(a: Number) { this.x = a; this.x = this.y; this.y = a; }
}
class Setter {
    public var y: Number;
    private var held: Number;
    public function set x(v: Number): void { print("setter", y, held); held = v; }
    public function get x(): Number { return held; }
    public function Setter(a: Number) { this.x = a; this.y = a; }
}
class Partial {
    public var x: Number;
    public var z: Number = 5;
    public var label: String = "p";
    public function Partial(a: Number) { this.x = a; }
}
class FromInt {
    public var x: Number;
    public var y: Number;
    public function FromInt(a: int) { this.x = a; print("int", y); this.y = a; }
}
class Sub extends Pair {
    public var z: Number;
    public function Sub(a: Number) { this.z = a; super(a * 2, a * 3); }
}

var p: Pair = new Pair(1, 2);
var sum: Pair = p;
for (var i: int = 0; i < 1000; i++) sum = sum.add(p);
print("pair", p.x, p.y, sum.x, sum.y);
print("nan", new Pair(NaN, -0).x, 1 / new Pair(0, -0).y);
var e: Early = new Early(4);
print("early after", e.x, e.y);
var r: Reads = new Reads(9);
print("reads after", r.x, r.y);
var t: Twice = new Twice(5);
print("twice", t.x, t.y);
var s: Setter = new Setter(6);
print("setter after", s.x, s.y);
var q: Partial = new Partial(8);
print("partial", q.x, q.z, q.label);
var f: FromInt = new FromInt(3);
print("int after", f.x, f.y);
var b: Sub = new Sub(1);
print("sub", b.x, b.y, b.z);
