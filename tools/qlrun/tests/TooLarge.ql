// A vector longer than the heap's largest object: the runner says "out of
// memory" on standard error, and standard output has only what ran before.
print("before");
var v: Vector.<int> = new Vector.<int>(1e9);
print("never", v.length);
