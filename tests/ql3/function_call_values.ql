// Function.prototype.call hands its values on to apply: how many there are,
// what the receiver becomes, errors and their traces, the prototype's call
// itself reached as a value, and a script's own replacement of it.
class Box {
    public var tag: String = "box";
    public function where(): String {
        return new Error("here").getStackTrace().split("\n").slice(1, 3).join(" ");
    }
}
function count(...values): String {
    return values.length + ":" + values.join(",");
}
function pair(a: int, b: int): int {
    return a * 10 + b;
}
function receiver(): String {
    return this is Box ? "box" : String(this);
}
function thrower(n: int): int {
    throw new RangeError("too big " + n);
}
var box: Box = new Box();
var many: Array = [];
for (var i: int = 0; i < 12; i++) many.push(i);
var cases: Array = [
    ["no values", function (): * { return count.call(); }],
    ["receiver only", function (): * { return count.call(null); }],
    ["two", function (): * { return count.call(null, 1, "b"); }],
    ["nine, past the direct limit", function (): * { return count.call(null, 1, 2, 3, 4, 5, 6, 7, 8, 9); }],
    ["typed parameters", function (): * { return pair.call(null, "3", 4.9); }],
    ["too few", function (): * { return pair.call(null, 1); }],
    ["too many", function (): * { return pair.call(null, 1, 2, 3); }],
    ["receiver given", function (): * { return receiver.call(box) + " " + receiver.call(7); }],
    ["method closure keeps its receiver", function (): * { var w: Function = box.where; return w.call(null); }],
    ["error inside", function (): * { return thrower.call(null, 5); }],
    ["not a function's call", function (): * { var c: Function = Function.prototype.call; return c.call(null, 1); }],
    ["call of call", function (): * { var c: Function = Function.prototype.call; return c.call(count, null, 1, 2); }],
    ["call by apply", function (): * { return Function.prototype.call.apply(count, [null, "x", "y"]); }],
    ["apply of many", function (): * { return count.apply(null, many); }],
];
for each (var c: Array in cases) {
    var f: Function = c[1];
    try {
        print(c[0] + ": " + f());
    } catch (e: Error) {
        print(c[0] + ": " + e.errorID + " " + e.getStackTrace().split("\n").slice(1, 4).join(" | "));
    }
}
var original: Function = Function.prototype.call;
Function.prototype.call = function (...values): * { return "replaced with " + values.length; };
print("replaced: " + count.call(null, 1, 2));
Function.prototype.call = original;
print("restored: " + count.call(null, 1, 2));
// One site's call of a function's call over runs that replace the prototype's
// call, restore it and change the function called.
var mixed: Function = function (a: *, b: *): * { return a * 3 + b; };
var runs: Array = [];
for (var k: int = 0; k < 6; k++) {
    if (k == 2) Function.prototype.call = function (...values): * { return "replaced with " + values.length; };
    if (k == 3) Function.prototype.call = original;
    if (k == 5) mixed = function (a: *, b: *): * { return a - b; };
    runs.push(mixed.call(null, k, 1));
}
print("one site: " + runs.join(" "));
// f.apply with an array literal passes the literal's values on as call
// does; the same calls with an array made before take the general path,
// and both must answer alike: results, receivers, traces, a throw, and the
// prototype's apply replaced and restored at one site.
var traced: Function = function (n: *, m: *): String {
    if (n < 0) throw new RangeError("negative " + n);
    return (n + m) + " " + (this is Box) + " " + new Error("at").getStackTrace().split("\n").slice(1, 3).join(" ");
};
var made: Array = [1, 2];
print("apply literal: " + traced.apply(null, [1, 2]));
print("apply array: " + traced.apply(null, made));
print("receiver literal: " + traced.apply(box, [3, 4]) + " / array: " + traced.apply(box, [3, 4].concat()));
for each (var arg: * in [-1, 1]) {
    try {
        print("literal: " + traced.apply(null, [arg, "x"]));
    } catch (e: Error) {
        print("literal: " + e.errorID + " " + e.getStackTrace().split("\n").slice(0, 4).join(" | "));
    }
    try {
        print("array: " + traced.apply(null, [arg, "x"].concat()));
    } catch (e: Error) {
        print("array: " + e.errorID + " " + e.getStackTrace().split("\n").slice(0, 4).join(" | "));
    }
}
try {
    print("too few: " + traced.apply(null, [5]));
} catch (e: Error) {
    print("too few: " + e.errorID + " " + e.getStackTrace().split("\n").slice(0, 3).join(" | "));
}
var originalApply: Function = Function.prototype.apply;
var applied: Array = [];
for (var q: int = 0; q < 4; q++) {
    if (q == 1) Function.prototype.apply = function (thisArg: *, values: *): * { return "replaced " + values; };
    if (q == 2) Function.prototype.apply = originalApply;
    applied.push(traced.apply(null, [q, 1]).split(" ")[0]);
}
print("one apply site: " + applied.join(" | "));
