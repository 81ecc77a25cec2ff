// Untyped values coerced to a class type (null and undefined give null,
// another class's object fails with 1034), and globals of the builtin
// block (a class, a constant) read through their scripts' slots.
class Point { public var x: Number = 1.5; }
class Point3 extends Point { public var z: Number = 2.5; }
function pick(k: int): * {
    if (k == 0) return null;
    if (k == 1) return undefined;
    if (k == 2) return new Point3();
    return "text";
}
for (var k: int = 0; k < 4; k++) {
    try {
        var p: Point = pick(k);
        print(k, p == null ? "null" : "x=" + p.x);
    } catch (e: TypeError) {
        print(k, e.errorID);
    }
}
var sum: Number = 0;
for (var i: int = 0; i < 4; i++) sum += Math.sqrt(i * i) + Math.abs(-i);
print(sum, int.MAX_VALUE, Math.PI > 3);
var q: Point = new Point3();
q.x = 4;
print(q.x, Point3(q).z);
