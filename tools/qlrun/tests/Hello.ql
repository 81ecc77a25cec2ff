// Prints a greeting, its arguments and a computed value.
var args: Array = programArguments();
print("hello", args.length);
for (var i: int = 0; i < args.length; i++) print("arg", i, args[i]);
function twice(n: int): int { return n * 2; }
trace(twice(21));
