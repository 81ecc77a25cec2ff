// A run of property sites whose receiver becomes null in the middle, with
// no debugger: the error's trace is the one the sites give one by one.
function bump(p: *, q: *): int {
    var n: int = 0;
    for (var i: int = 0; i < 3; i++) {
        var next: * = i == 2 ? q : p;
        p.a = p.a + 1;
        p.b = p.b + p.a;
        p = next;
        p.a = p.a + p.b;
        n = n + p.a;
    }
    return n;
}
print(bump({a: 1, b: 2}, {a: 0, b: 0}));
try {
    bump({a: 1, b: 2}, null);
} catch (e: TypeError) {
    print(e.errorID, e.getStackTrace().split("\n").slice(0, 3).join(" | "));
}
