// A vector longer than vectors may be: the heap's too-large abort, which the
// runner reports as out of memory with its own status.
print("before");
var v: Vector.<int> = new Vector.<int>(1000000000);
print("not reached", v.length);
