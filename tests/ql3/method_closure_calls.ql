// Calls through method closures, Function.call and Function.apply: the
// receiver, the arguments' conversions, the count checks and the stack
// trace, on a first call and on the calls after it (which keep what the
// first found).
class Box {
    public var size: int = 3;
    public function grow(by: int): int { size += by; return size; }
    public function both(a: Number, b: String): String { return size + ":" + a + ":" + b; }
    public function where(): String { return String(new Error("in box").getStackTrace().split("\n").slice(1).join(" ")); }
}
function outcome(f: Function): String {
    try {
        return String(f());
    } catch (e: Error) {
        return e.name + " " + e.errorID + ": " + e.message;
    }
    return "";
}
var box: Box = new Box();
var grow: Function = box.grow;
var both: Function = box.both;
var plain: Function = function (a: int, b: *): String { return typeof this + " " + a + " " + b; };
var untyped: Function = function (a: *, b: *): * { return a + b; };
var rest: Function = function (a: *, ...more): * { return a + "/" + more.length; };
var other: Object = {size: 100};
var rows: Array = [
    ["closure, twice", function (): * { return grow(1) + "," + grow("2"); }],
    ["closure, another receiver by call", function (): * { return grow.call(other, 1); }],
    ["closure, another receiver by apply", function (): * { return both.apply(other, [1.5, 2]); }],
    ["closure, too few", function (): * { return grow(); }],
    ["closure, too many", function (): * { return grow(1, 2); }],
    ["closure, bad argument", function (): * { return grow(new Date(0)); }],
    ["closure, two arguments", function (): * { return both(0.25, null) + " " + both(true, 7); }],
    ["function, call", function (): * { return plain.call(null, "12", 3) + " / " + plain.call(other, 1.9, undefined); }],
    ["function, apply", function (): * { return plain.apply(null, [4, [5]]) + " / " + plain.apply(other, ["x", 1]); }],
    ["function, apply with holes", function (): * { var a: Array = []; a[1] = 2; return untyped.apply(null, a); }],
    ["function, apply with no array", function (): * { return untyped.apply(null, 3); }],
    ["function, apply with null", function (): * { return rest.apply(null, null); }],
    ["function, call too few", function (): * { return plain.call(null, 1); }],
    ["function, apply too many", function (): * { return plain.apply(null, [1, 2, 3]); }],
    ["rest, call and apply", function (): * { return rest.call(null, 1, 2, 3) + " " + rest.apply(null, [1, 2]); }],
    ["untyped", function (): * { return untyped("a", 1) + " " + untyped.call(null, 1, 2) + " " + untyped.apply(null, [3, 4]); }],
    ["trace through a closure", function (): * { var w: Function = box.where; return w() + " | " + w.call(null) + " | " + w.apply(null, []); }]
];
for (var round: int = 0; round < 2; round++)
    for each (var row: Array in rows) print(row[0] + ": " + outcome(row[1]));
print(box.size, other.size);
