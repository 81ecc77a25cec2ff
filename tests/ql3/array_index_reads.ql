// Elements of Array-typed values read by int and uint index: the run, a
// hole that the prototype fills, past the end, a negative index, a sparse
// array, and an instance of a subclass that answers on its own.
dynamic class Numbered extends Array {
    public function Numbered() { super(); }
}

function readAll(a: Array, n: int): String {
    var parts: Array = [];
    for (var i: int = -1; i < n; i++) parts.push(String(a[i]));
    var u: uint = 1;
    parts.push(String(a[u]));
    return parts.join(",");
}

var dense: Array = [10, 20, 30];
var holes: Array = [1, , 3];
Array.prototype[1] = "from prototype";
print(readAll(dense, 4));
print(readAll(holes, 4));
delete Array.prototype[1];
print(readAll(holes, 3));
var sparse: Array = [];
sparse[100000] = "far";
sparse[1] = "near";
print(readAll(sparse, 3), sparse[100000]);
var sub: Numbered = new Numbered();
sub.push("a", "b");
print(readAll(sub, 3));
dense.length = 1;
print(readAll(dense, 3));
