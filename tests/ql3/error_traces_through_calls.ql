// Traces of errors thrown through natives, function values, accessors,
// constructors and the entry check under the debugger.
function lines(e: Error, n: int): String {
    const all: Array = e.getStackTrace().split("\n");
    return all.slice(0, n).join(" | ");
}
function down(n: int): int { return down(n + 1) + 1; }
try { down(0); } catch (e: Error) { print("overflow", lines(e, 4)); }
class Box {
    private var v: int;
    public function Box(x: int) { if (x < 0) throw new Error("negative"); v = x; }
    public function get value(): int { if (v > 5) throw new Error("big"); return v; }
    public function set value(x: int): void { if (x > 9) throw new Error("too big"); v = x; }
}
class Deep extends Box { public function Deep(x: int) { super(x); } }
function tryIt(label: String, f: Function): void {
    try { f(); print(label, "no error"); } catch (e: Error) { print(label, lines(e, 12)); }
}
tryIt("ctor", function (): void { new Deep(-1); });
tryIt("getter", function (): void { var b: Box = new Box(7); b.value; });
tryIt("setter", function (): void { var b: Box = new Box(1); b.value = 10; });
tryIt("sort", function (): void { [3, 1, 2].sort(function (a: *, b: *): Number { throw new Error("cmp"); }); });
tryIt("forEach", function (): void { [1].forEach(function (x: *, i: int, a: Array): void { null.x; }); });
var fn: Function = function (a: int): int { if (a > 1) throw new Error("fn"); return a; };
tryIt("call", function (): void { fn.call(null, 2); });
tryIt("apply", function (): void { fn.apply(null, [2]); });
var o: Object = {f: fn};
tryIt("late", function (): void { o.f(3); });
tryIt("bound", function (): void { var b: Box = new Box(9); var g: Function = function (): int { return b.value; }; g(); });
tryIt("json", function (): void { JSON.parse("{\"a\":1}", function (k: String, v: *): * { throw new Error("reviver"); }); });
tryIt("nested", function (): void { [1].map(function (x: *, i: int, a: Array): * { return [2].filter(function (y: *, j: int, b: Array): Boolean { throw new Error("inner"); }); }); });
