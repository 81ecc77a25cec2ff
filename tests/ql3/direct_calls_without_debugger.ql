// Direct calls of known closures (a variable's function, its call through
// the prototype's call) without the runner's debugger: traces come from the
// call frames, which the direct calls keep as the general ones do.
var leaf: Function = function (n: int): String {
    if (n > 1) throw new Error("thrown " + n);
    return new Error("at " + n).getStackTrace().split("\n").join(" | ");
};
var via: Function = function (n: int): String { return leaf.call(null, n); };
print("direct: " + leaf(1));
print("through call: " + leaf.call(null, 1));
print("nested: " + via(1));
for (var i: int = 1; i < 3; i++) {
    try {
        print(i + ": " + leaf.call(null, i));
    } catch (e: Error) {
        print(i + ": " + e.message + " " + e.getStackTrace().split("\n").join(" | "));
    }
}
print("after: " + leaf(0) + " / " + via(0));
// A sort's compare function of untyped values answering a Number, called
// straight from the sort: its receiver, its result, and an error thrown
// from it, whose trace starts at the compare function.
var byKey: Function = function (a: *, b: *): Number {
    if (a.key < 0 || b.key < 0) throw new Error("bad key");
    return this is Array ? a.key - b.key : b.key - a.key;
};
var keyed: Array = [{key: 3}, {key: 1}, {key: 2}, {key: 5}, {key: 4}];
keyed.sort(byKey);
var keys: Array = [];
for each (var o: * in keyed) keys.push(o.key);
print("sorted: " + keys.join(","));
keyed.push({key: -1});
try {
    keyed.sort(byKey);
} catch (e: Error) {
    print("thrown: " + e.message + " " + e.getStackTrace().split("\n").slice(0, 2).join(" | "));
}
// The same through apply with an array literal, against an array made before.
print("apply literal: " + leaf.apply(null, [1]));
print("apply array: " + leaf.apply(null, [1].concat()));
for (var j: int = 1; j < 3; j++) {
    try {
        print(j + ": " + leaf.apply(null, [j]));
    } catch (e: Error) {
        print(j + ": " + e.message + " " + e.getStackTrace().split("\n").join(" | "));
    }
    try {
        print(j + ": " + leaf.apply(null, [j].concat()));
    } catch (e: Error) {
        print(j + ": " + e.message + " " + e.getStackTrace().split("\n").join(" | "));
    }
}
