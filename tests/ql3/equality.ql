// == converts, === does not; objects compare by identity.
print(1 == "1", 1 === "1", null == undefined, null === undefined, NaN == NaN, 0 == -0, "" == 0, "0" == false);
var a: Object = {};
var b: Object = {};
var c: Object = a;
print(a == b, a == c, a === c);
print(1 != 2, "a" !== "a", [1] == [1]);
var x: int = 5;
var y: Number = 5.0;
var z: uint = 5;
print(x == y, x === y, y === z);
