// Stores to a setter that the receiver's declared class binds: the setter
// is called by its dispatch id, so an override in a subclass runs, the
// value is coerced to the setter's parameter type, a native setter takes
// the value, a setter declared in a base class is found, a static setter
// runs on its class, a value of the wrong class raises 1034 before the
// setter runs, and a null receiver raises 1009 after the value's
// expression ran.
class Gauge {
    protected var _level: int = 0;
    public var log: String = "";
    public function get level(): int { return _level; }
    public function set level(v: int): void {
        _level = v;
        log += "G" + v;
    }
    private static var _unit: String = "mm";
    public static function get unit(): String { return _unit; }
    public static function set unit(u: String): void { _unit = "[" + u + "]"; }
}
class Doubling extends Gauge {
    override public function set level(v: int): void {
        super.level = v * 2;
        log += "D";
    }
}
class Deeper extends Doubling {}
class Holder {
    public var held: String = "none";
    public function set gauge(g: Gauge): void { held = g == null ? "null" : g.log; }
}
function store(g: Gauge, v: Number): void {
    g.level = v;
}
function noted(s: String): int {
    print("value", s);
    return 3;
}
var g: Gauge = new Gauge();
store(g, 4.9);
print(g.level, g.log);
store(new Doubling(), 5);
var d: Doubling = new Doubling();
store(d, -7.5);
print(d.level, d.log);
var e: Deeper = new Deeper();
e.level = 6;
print(e.level, e.log);
store(e, 1);
print(e.level, e.log);
Gauge.unit = "cm";
print(Gauge.unit);
var a: Array = [3, 1, 2];
a.length = 1;
print(a.length, a);
var h: Holder = new Holder();
h.gauge = e;
print(h.held);
var wrong: * = "text";
try {
    h.gauge = wrong;
} catch (err: TypeError) {
    print("wrong", err.errorID, h.held);
}
h.gauge = null;
print(h.held);
var none: Gauge = null;
try {
    none.level = noted("before");
} catch (err: TypeError) {
    print("null", err.errorID);
}
try {
    store(null, 2);
} catch (err: TypeError) {
    print("null", err.errorID);
}
