// Object literals of one to three pairs keep their properties where an
// object given the same properties one at a time (the last pair first, the
// order a literal sets them in) keeps them: each literal and its twin walk
// their names in one for-in order, whatever that order is.
function order(o: Object): String {
    var s: String = "";
    for (var k: String in o) s += k + " ";
    return s;
}
var literals: Array = [{alpha: 1}, {alpha: 1, beta: 2}, {beta: 1, alpha: 2}, {gamma: 1, delta: 2},
    {x: 1, y: 2}, {y: 1, x: 2}, {width: 1, height: 2}, {left: 1, top: 2}, {top: 1, left: 2},
    {id: 1, key: 2}, {key: 1, id: 2}, {alpha: 1, x: 2}, {height: 1, beta: 2}, {a: 1, b: 2},
    {b: 1, a: 2}, {name: 1, value: 2}, {a: 1, b: 2, c: 3}, {x: 1, y: 2, z: 3}];
var names: Array = [["alpha"], ["alpha", "beta"], ["beta", "alpha"], ["gamma", "delta"], ["x", "y"],
    ["y", "x"], ["width", "height"], ["left", "top"], ["top", "left"], ["id", "key"], ["key", "id"],
    ["alpha", "x"], ["height", "beta"], ["a", "b"], ["b", "a"], ["name", "value"], ["a", "b", "c"],
    ["x", "y", "z"]];
var same: int = 0;
for (var i: int = 0; i < literals.length; i++) {
    var twin: Object = {};
    var keys: Array = names[i];
    for (var k: int = keys.length - 1; k >= 0; k--) twin[keys[k]] = k + 1;
    if (order(literals[i]) == order(twin)) same++;
    else print("differs:", order(literals[i]), "|", order(twin));
    var values: String = "";
    for (k = 0; k < keys.length; k++) values += literals[i][keys[k]] + " ";
    print(keys.join(","), values);
}
print(same, "of", literals.length, "in the same order");
