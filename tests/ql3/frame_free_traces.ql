// Stack traces taken from the call frames (no debugger) through methods
// that return early without a frame and run the rest with one.
function leaf(n: int): * {
    if (n < 2) return n;
    return new Error("at " + n).getStackTrace();
}
function outer(n: int): * { return leaf(n); }
function recurse(n: int): * { return n < 1 ? leaf(5) : recurse(n - 1); }
function thrower(n: int): int {
    if (n < 0) return -n;
    throw new Error("thrown " + n);
}
print(outer(1));
print(String(outer(5)).split("\n").join(" | "));
print(String(recurse(2)).split("\n").join(" | "));
try {
    thrower(3);
} catch (e: Error) {
    print(thrower(-3), e.getStackTrace().split("\n").join(" | "));
}
