// Calls of function values held in fixed slots of objects of a known class
// (a global var, a class's var and const, an untyped var): the receiver
// the function sees, its arguments coerced to its parameters, a value
// replaced between calls, null, undefined and values that are not
// functions (1006), a subclass object, and a call inside a method.
var step: Function = function (n: int): int { return n * 2; };
var loose: * = function (s: String): String { return "<" + s + ">"; };
class Holder {
    public var f: Function;
    public const g: Function = function (): * { return this is Holder ? "holder" : "other"; };
    public var name: String = "h";
    public function Holder(f: Function) { this.f = f; }
    public function run(x: *): * { return f(x); }
}
class SubHolder extends Holder {
    public function SubHolder() { super(function (x: *): * { return "sub " + x; }); }
}
var sum: int = 0;
for (var i: int = 0; i < 5; i++) {
    sum += step(i);
    if (i == 2) step = function (n: int): int { return n * 100; };
}
print(sum, step("7"), step(2.9), loose(5), loose(null));
var h: Holder = new Holder(function (x: *): * { return this.name + ":" + x; });
print(h.f(1), h.g(), h.run("a"));
var s: Holder = new SubHolder();
print(s.f(2), s.g(), s.run("b"));
function attempt(label: String, call: Function): void {
    try {
        print(label, call());
    } catch (e: Error) {
        print(label, e.errorID, e.name);
    }
}
attempt("null function", function (): * { step = null; return step(1); });
attempt("undefined", function (): * { loose = undefined; return loose(1); });
attempt("not a function", function (): * { loose = 12; return loose(1); });
attempt("an object", function (): * { loose = {}; return loose(1); });
attempt("argument count", function (): * { loose = function (a: int, b: int): int { return a + b; }; return loose(1); });
attempt("coercion", function (): * { h.f = function (o: Holder): * { return o; }; return h.f("x"); });
attempt("throws", function (): * { h.f = function (): * { throw new RangeError("inside"); }; return h.f(); });
var none: Holder = null;
attempt("null receiver", function (): * { return none.f(1); });
step = function (n: int): int { return -n; };
print(step(4), step(-2147483648), step(int.MAX_VALUE));
