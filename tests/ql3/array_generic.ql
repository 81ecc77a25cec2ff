// Array's constructor, join and the generic prototype functions on plain
// objects, one line per row.
function outcome(f: Function): String {
    try {
        return String(f());
    } catch (e: Error) {
        return e.name + " " + e.errorID + ": " + e.message;
    }
    return "";
}

// The constructor: one Number is a length that must be an array index,
// anything else gives the elements.
var lengths: Array = [3, "3", 2.5, -1, NaN, 4294967295, 4294967296];
for (var i: int = 0; i < lengths.length; i++) {
    var arg: * = lengths[i];
    print("new Array(" + arg + "):", outcome(function (): * {
        var a: Array = new Array(arg);
        return a.length + " [" + a[0] + "]";
    }));
}
print("new Array():", new Array().length);
var three: int = 3;
print("new Array(int 3):", new Array(three).length, 0 in new Array(three));

// join: null and undefined holes keep their separators.
print("join holes:", ["a", null, "b"].join("-"), "|" + [null, undefined].join("-") + "|");
print("join default:", [1, null, 3, undefined].join(), [1, 2].join(undefined), [1, 2].join(null));
print("join sparse:", new Array(3).join("+"), Array.prototype.join.call({length: 3, 0: "x", 2: "z"}));

// Generic push: arguments go after the length, which is stored back.
var bare: Object = {};
print("push on {}:", Array.prototype.push.call(bare, "a", "b"), bare[0], bare[1], bare.length);
var counted: Object = {length: "2", 0: "p"};
print("push after length 2:", Array.prototype.push.call(counted, "q"), counted[2], counted.length);
var none: Object = {length: 0};
print("push nothing:", Array.prototype.push.call(none), none.length);

// Generic unshift: each present property moves up, a missing one deletes
// its target, the arguments land at 0 and the new length is returned.
var one: Object = {length: 1, 0: "x"};
print("unshift length 1:", Array.prototype.unshift.call(one, "y"), one[0], one[1], one.length);
var gap: Object = {length: 2, 0: "a", 2: "stale"};
print("unshift over a hole:", Array.prototype.unshift.call(gap, "z"), gap[0], gap[1], 2 in gap, gap.length);
var two: Object = {length: 2, 0: "a", 1: "b"};
print("unshift two:", Array.prototype.unshift.call(two, 1, 2), two[0], two[1], two[2], two[3], two.length);
var arr: Array = [1, 2];
print("unshift on Array:", Array.prototype.unshift.call(arr, 0), arr);

// splice without arguments, sortOn's ignored arguments, lastIndexOf's default.
var kept: Array = [1, 2, 3];
print("splice():", kept.splice(), kept, Array.prototype.splice.call(kept), kept);
var recs: Array = [{n: 2}, {n: 10}, {n: 1}];
recs.sortOn("n", Array.NUMERIC, "ignored", 99);
print("sortOn:", recs[0].n, recs[1].n, recs[2].n);
print("lastIndexOf:", [1, 2, 1, 2].lastIndexOf(2), [1, 2, 1, 2].lastIndexOf(2, 2), Array.prototype.lastIndexOf.call([1, 1], 1));
print("sort constants:", Array.CASEINSENSITIVE, Array.DESCENDING, Array.UNIQUESORT, Array.RETURNINDEXEDARRAY, Array.NUMERIC, Array.length);
var names: Array = [];
for (var k: * in Array.prototype) names.push(k);
print("enumerable on the prototype:", names.length);
