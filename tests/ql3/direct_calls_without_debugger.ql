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
