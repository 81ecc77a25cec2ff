// Calls of function values held in typed and untyped variables: the
// callee replaced between calls, closures of other signatures, arguments
// coerced to the parameters' types, wrong counts, defaults and rest
// parameters, values that are no functions, and errors thrown inside.
function makeScale(k: int): Function {
    return function (n: int): int { return (n * k) % 1009; };
}
var step: Function = makeScale(7);
var sum: int = 0;
for (var i: int = 0; i < 40; i++) {
    if (i == 10) step = makeScale(3);
    if (i == 20) step = function (x: Number): Number { return x / 4; };
    if (i == 30) step = function (s: String): String { return "<" + s + ">"; };
    print(i, step(i));
}
var untyped: * = makeScale(2);
print(untyped(5), untyped("6"), untyped(2.75), untyped(true));
var two: Function = function (a: int, b: Number): Number { return a + b; };
print(two(1, 2.5), two("3", "0.25"), two(1.9, -1));
var flag: Function = function (b: Boolean): String { return b ? "yes" : "no"; };
print(flag(1), flag(0), flag(""), flag("x"), flag(null));
var none: Function = function (): void { sum++; };
print(none(), sum);
var withDefault: Function = function (a: int, b: int = 40): int { return a + b; };
print(withDefault(2), withDefault(2, 3));
var rest: Function = function (a: int, ...more): String { return a + ":" + more.length; };
print(rest(1), rest(1, 2, 3));
var typedArg: Function = function (list: Array): int { return list ? list.length : -1; };
print(typedArg([1, 2, 3]), typedArg(null));
function code(f: Function): String {
    try {
        f();
        return "no error";
    } catch (e: Error) {
        return String(e.errorID);
    }
    return "?";
}
print("fewer", code(function (): void { two(1); }));
print("more", code(function (): void { two(1, 2, 3); }));
print("coercion", code(function (): void { typedArg("abc"); }));
var notAFunction: * = {};
print("object", code(function (): void { notAFunction(1); }));
notAFunction = null;
print("null", code(function (): void { notAFunction(1); }));
var o: Object = {};
print("missing", code(function (): void { o.nothing(1); }));
var thrower: Function = function (n: int): int {
    if (n > 2) throw new RangeError("too big " + n);
    return n;
};
for (var j: int = 0; j < 5; j++) {
    try {
        print("thrower", thrower(j));
    } catch (e: RangeError) {
        print("caught", e.message);
    }
}
// The receiver a function value sees.
var self: Function = function (): Boolean { return this != null; };
print(self(), self.call(o), o.toString());
// Stack traces through function values name the function and its callers.
var traced: Function = function (n: int): String { return new Error("t" + n).getStackTrace(); };
function viaGlobal(n: int): String { return traced(n); }
print(viaGlobal(1).split("\n").join(" | "));
var nested: Function = function (n: int): String { return n > 0 ? nested(n - 1) : traced(n); };
print(nested(2).split("\n").join(" | "));
try {
    thrower(9);
} catch (e: RangeError) {
    print(e.getStackTrace().split("\n").join(" | "));
}
