// A wrong argument count, uncaught.
function needsTwo(a: int, b: int): int { return a + b; }
var f: Function = needsTwo;
print(f(1, 2));
f(1);
print("never");
