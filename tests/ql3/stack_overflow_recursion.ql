// Unbounded recursion ends in the catchable error 1023 wherever it runs:
// in a function, a method, a getter, through toString and through the
// callbacks of natives. Each is caught, and the program goes on (a second
// overflow of the same kind is caught again).
function outcome(f: Function): String {
    try {
        f();
        return "no error";
    } catch (e: Error) {
        return e.errorID + " " + e.message;
    }
    return "";
}

function f(n: int): int { return f(n + 1) + 1; }

class Deep {
    public var calls: int = 0;
    public function down(n: int): int { calls++; return down(n + 1) + 1; }
    public function get level(): int { return this.level + 1; }
}

var d: Deep = new Deep();
print("function", outcome(function (): void { f(0); }));
print("function again", outcome(function (): void { f(0); }));
print("method", outcome(function (): void { d.down(0); }), d.calls > 100);
print("getter", outcome(function (): void { d.level; }));

var o: Object = {};
o.toString = function (): String { return String(this); };
print("toString", outcome(function (): void { String(o); }));
print("concatenation", outcome(function (): void { "x" + o; }));
var v: Object = {};
v.valueOf = function (): Number { return Number(this) + 1; };
print("valueOf", outcome(function (): void { Number(v); }));

var list: Array = [3, 1, 2];
function comparator(a: *, b: *): Number { list.sort(comparator); return 0; }
print("sort comparator", outcome(function (): void { list.sort(comparator); }));
function replacer(k: String, x: *): * { return JSON.stringify([x], replacer); }
print("stringify replacer", outcome(function (): void { JSON.stringify([1], replacer); }));
function mapper(x: *, i: int, a: Array): * { return a.map(mapper); }
print("map callback", outcome(function (): void { [1].map(mapper); }));

// A handler that recurses again overflows again, within the same catch.
function again(n: int): String {
    try {
        return String(f(n));
    } catch (e: Error) {
        try {
            f(n);
        } catch (e2: Error) {
            return "twice " + e.errorID + " " + e2.errorID;
        }
    }
    return "once";
}
print("in a handler", again(0));
// Recursion that ends is not disturbed (100 deep fits the small-stack
// thread of every build).
function count(n: int): int { return n == 0 ? 0 : 1 + count(n - 1); }
print("bounded", count(100), "after", list.length, [1, 2, 3].join());
