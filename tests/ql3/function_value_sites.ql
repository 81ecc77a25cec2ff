// One call site reached again and again with functions that change under
// it: closures of one factory, method closures of several receivers, a
// variable given another function, coercions of typed parameters, rest
// values kept past the call, late-bound names whose holder changes (own
// property, prototype, a class method, a dictionary, a proxy), errors and
// traces.
import vantel.utils.Dictionary;
import vantel.utils.Proxy;
import vantel.utils.vantel_proxy;

class Echo extends Proxy {
    override vantel_proxy function callProperty(name: *, ...rest): * {
        return "proxy called " + name;
    }
}
class Probe {
    public var tag: String;
    public function Probe(tag: String) {
        this.tag = tag;
    }
    public function get(n: int): String {
        return tag + n;
    }
    public function f(): String {
        return "method of " + tag;
    }
}
function makeAdder(k: int): Function {
    return function (n: int): int { return n + k; };
}
function callOne(f: Function, x: *): * {
    return f(x);
}
function callNone(f: Function): * {
    return f();
}
function callTwo(f: Function, a: *, b: *): * {
    return f(a, b);
}
function callF(o: *): * {
    return o.f();
}
function callCall(f: Function, a: *): * {
    return f.call(null, a);
}
function line(label: String, values: Array): void {
    print(label + ": " + values.join(" "));
}

var out: Array = [];
var adders: Array = [makeAdder(1), makeAdder(10), makeAdder(100)];
for (var i: int = 0; i < 6; i++) out.push(callOne(adders[i % 3], i));
line("closures of one factory", out);

var probes: Array = [new Probe("a"), new Probe("b")];
out = [];
for (i = 0; i < 4; i++) out.push(callOne(probes[i % 2].get, i));
line("method closures", out);

var changing: Function = function (x: *): * { return "first " + x; };
out = [];
for (i = 0; i < 4; i++) {
    out.push(callOne(changing, i));
    if (i == 1) changing = function (x: *): * { return "second " + x; };
}
line("a variable given another function", out);

var typed: Function = function (n: int): String { return typeof n + " " + n; };
var numbered: Function = function (d: Number): String { return String(d); };
var named: Function = function (s: String): String { return s == null ? "null" : "'" + s + "'"; };
var boxed: Function = function (p: Probe): String { return p == null ? "no probe" : p.tag; };
var values: Array = [3, "12", 2.75, true, null, undefined, -7];
out = [];
for each (var v: * in values) out.push(callOne(typed, v));
line("int parameter", out);
out = [];
for each (v in values) out.push(callOne(numbered, v));
line("Number parameter", out);
out = [];
for each (v in values) out.push(callOne(named, v));
line("String parameter", out);
out = [];
for each (v in [probes[0], null, probes[1]]) out.push(callOne(boxed, v));
line("class parameter", out);
try {
    callOne(boxed, probes[0]);
    callOne(boxed, "not a probe");
} catch (e: TypeError) {
    print("class parameter refused: " + e.errorID);
}

var receiverOf: Function = function (): String { return this is Probe ? "probe" : String(this); };
out = [];
for (i = 0; i < 3; i++) out.push(callNone(receiverOf));
out.push(receiverOf.call(probes[0]));
out.push(callNone(receiverOf));
line("receiver of a plain call", out);

var kept: Array = [];
var keep: Function = function (first: *, ...rest): * {
    kept.push(function (): String { return first + ":" + rest.join(","); });
    return rest.length;
};
out = [];
out.push(callTwo(keep, "a", "b"));
out.push(callTwo(keep, "c", "d"));
out.push(callOne(keep, "e"));
out.push(callNone(keep));
for each (var k: Function in kept) out.push(k());
line("rest values kept past the call", out);

var pair: Function = function (a: int, b: int): int { return a * 10 + b; };
out = [];
for (i = 0; i < 3; i++) {
    try {
        out.push(callOne(pair, i));
    } catch (e: ArgumentError) {
        out.push(e.errorID);
    }
}
out.push(callTwo(pair, 4, 5));
line("too few arguments, every time", out);

var proto: Object = {f: function (): String { return "prototype's"; }};
var Maker: Function = function (): void {};
Maker.prototype = proto;
var made: Object = new Maker();
var plain: Object = {f: function (): String { return "own"; }};
out = [];
for (i = 0; i < 2; i++) out.push(callF(plain));
plain.f = function (): String { return "own, replaced"; };
out.push(callF(plain));
for (i = 0; i < 2; i++) out.push(callF(made));
made.f = function (): String { return "own, over the prototype's"; };
out.push(callF(made));
delete made.f;
out.push(callF(made));
proto.f = function (): String { return "prototype's, replaced"; };
out.push(callF(made));
out.push(callF(probes[1]));
var dictionary: Dictionary = new Dictionary();
dictionary.f = function (): String { return "dictionary's"; };
out.push(callF(dictionary));
out.push(callF(new Echo()));
out.push(callF(plain));
line("late-bound names", out);

var callee: Function = function (x: *): * { return "called with " + x; };
out = [];
for (i = 0; i < 2; i++) out.push(callCall(callee, i));
callee.call = function (thisArg: *, x: *): * { return "own call with " + x; };
out.push(callCall(callee, 2));
delete callee.call;
out.push(callCall(callee, 3));
line("a function's own call", out);

out = [];
for (i = 0; i < 3; i++) {
    try {
        if (i == 2) plain.f = 5;
        out.push(callF(i == 1 ? null : plain));
    } catch (e: TypeError) {
        out.push(e.errorID);
    }
}
line("errors", out);

function thrower(n: int): int {
    throw new RangeError("thrown " + n);
}
for (i = 0; i < 2; i++) {
    try {
        callOne(thrower, i);
    } catch (e: RangeError) {
        print("trace " + i + ": " + e.getStackTrace().split("\n").slice(0, 3).join(" | "));
    }
}

// Each kind of result through one site, each function called there three
// times in turn (the later calls take the record the first one left).
var results: Array = [
    function (): Number { return 1.5; },
    function (): Boolean { return true; },
    function (): uint { return 4000000000; },
    function (): int { return 2147483647; },
    function (): int { return -7; },
    function (): String { return null; },
    function (): void {},
    function (): Probe { return probes[1]; }
];
out = [];
for (i = 0; i < results.length * 3; i++) {
    var result: * = callNone(results[int(i / 3)]);
    if (i % 3 == 2) out.push(typeof result + " " + (result is Probe ? result.tag : result));
}
line("results", out);

// Two parameters of different kinds through one site, each function called
// there three times (the later calls take the record): each argument takes
// its own parameter's coercion, whichever kinds stand before it.
var mixed: Array = [
    function (a: Number, b: int): String { return a + "/" + b; },
    function (a: int, b: Number): String { return a + "/" + b; },
    function (a: *, b: Object): String { return a + "/" + b; },
    function (a: Boolean, b: *): String { return a + "/" + b; },
    function (a: String, b: uint): String { return a + "/" + b; }
];
out = [];
for (i = 0; i < mixed.length * 3; i++) out.push(callTwo(mixed[int(i / 3)], 2.75, i % 3 == 2 ? undefined : -1.5));
line("parameter kinds", out);
