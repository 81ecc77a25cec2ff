// arguments holds what the call passed, also beyond the parameters (calls
// through a Function value, which the compiler does not check).
function count(): int { return arguments.length; }
var c: Function = count;
print(count(), c(1), c(1, "a", null));
function first(a: int, b: int = 5): String { return arguments.length + " " + arguments[0] + " " + b; }
print(first(1), first(1, 2));
function all(x): String {
    var out: Array = [];
    for (var i: int = 0; i < arguments.length; i++) out.push(arguments[i]);
    return out.join("+");
}
var a: Function = all;
print(a(1, 2, 3), all("only"));
