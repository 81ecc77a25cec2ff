// Index access by int, uint, Number and untyped names: straight to the
// elements, and where the index gives way to a name.
class Sealed {
    public var x: int = 1;
}
dynamic class Bag {
}
dynamic class List extends Array {
}

var a: Array = [10, 20, 30];
var i: int = 1;
var u: uint = 2;
var n: Number = 0;
var k: * = 2;
print(a[i], a[u], a[n], a[k]);
a[5] = 50;
print(a.length, a[3], a[4], a[5], a[6]);
var m: int = -1;
a[m] = "neg";
n = 1.5;
a[n] = "half";
print(a[m], a["-1"], a[n], a["1.5"], a.length);
k = "2";
print(a[k]);
k = 2.0;
print(a[k]);
k = "length";
print(a[k]);
a.length = 2;
print(a.length, a[i], a[u], a[int(5)]);
i = 4;
a[i] = 4;
print(a.length, a);
u = 3000000000;
a[u] = "big";
print(a[u], a["3000000000"], a.length);
n = 3000000000;
print(a[n]);
var b: Bag = new Bag();
i = 1;
b[i] = "one";
print(b[i], b["1"], b[u]);
var o: Object = {};
o[0] = "zero";
print(o[0], o["0"]);
var l: List = new List();
l[i] = 5;
print(l.length, l[0], l[i]);
var c: Sealed = new Sealed();
i = 7654321;
try {
    c[i] = 1;
} catch (e: ReferenceError) {
    print("write", e.errorID);
}
var v: Vector.<int> = new Vector.<int>(3);
i = 1;
v[i] = 7;
print(v[i], v.length);
try {
    i = 5;
    print(v[i]);
} catch (e: RangeError) {
    print("vector", e.errorID);
}
// A Number plus an untyped element, kept as a Number: numbers add, other
// values take the + operator.
var values: Array = [1, 2.5, "3", null, true];
var sum: Number = 0;
var back: Number = 0;
for (var j: int = 0; j < values.length; j++) {
    sum += values[j];
    back = values[j] + back;
}
print(sum, back);
