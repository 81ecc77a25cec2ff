// A string doubled until it is longer than the heap allows: the heap's
// abort, which the runner reports as out of memory with its own status.
var s: String = "x";
print("before");
for (var i: int = 0; i < 40; i++) s += s;
print("not reached", s.length);
