// Reads of `length` on receivers statically typed Array or a typed vector:
// after pushes, pops and stores of length; on a subclass of Array with a
// length of its own; on values that turn out to be null (1009); in loop
// conditions whose receiver's length changes inside the loop.
class Counted extends Array {
    override public function get length(): uint { return 42; }
}
dynamic class Plain extends Array {}
function arrayLength(a: Array): uint { return a.length; }
function intsLength(v: Vector.<int>): uint { return v.length; }
function objectsLength(v: Vector.<Object>): uint { return v.length; }
var a: Array = [1, 2, 3];
a.push(4);
print(arrayLength(a), arrayLength([]), arrayLength(new Array(7)));
a.length = 10;
print(arrayLength(a));
a.pop();
print(arrayLength(a));
a[20] = 1;
print(arrayLength(a));
print(arrayLength(new Counted()), arrayLength(new Plain()));
var p: Plain = new Plain();
p.push(1, 2);
print(arrayLength(p), p.length);
var ints: Vector.<int> = new <int>[5, 6];
ints.push(7);
print(intsLength(ints), intsLength(new Vector.<int>(3)));
print(objectsLength(new <Object>[{}, null]));
var grown: int = 0;
var list: Array = [0];
for (var i: int = 0; i < list.length && i < 50; i++) {
    if (i % 2 == 0) list.push(i);
    grown++;
}
print(grown, list.length);
var none: Array = null;
var noInts: Vector.<int> = null;
try { arrayLength(none); } catch (e: TypeError) { print("null Array", e.errorID); }
try { intsLength(noInts); } catch (e: TypeError) { print("null vector", e.errorID); }
