// Methods whose first paths return after arithmetic on locals alone, the
// other paths calling, allocating or throwing: both kinds of path, from
// direct, recursive and generic calls.
function fib(n: int): int { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
function wrapInt(a: int): int { return a + 1; }
function wrapUint(a: uint): uint { return a - 1; }
function less(a: Number, b: Number): Boolean { return a < b; }
function half(x: Number): Number { return x > 1 ? x / 2 : x % 3; }
function lengthOrSelf(n: int): int {
    if (n > 10) return n;
    var s: String = "v" + n;
    return s.length;
}
function leafOrThrow(n: int): int {
    if (n < 2) return n * 3;
    throw new Error("deep " + n);
}
function product(a: int, b: int): int { return (a * b + 7) & 65535; }
class Counter {
    public var count: int = 0;
    public function step(by: int): int {
        if (by == 0) return count;
        count += by;
        return count;
    }
}
function sumTo(n: int): int {
    // A loop: its back-edge is polled inside the framed method.
    var s: int = 0;
    for (var i: int = 0; i < n; i++) s += i;
    return s;
}

print(fib(20), fib(1), fib(0), fib(-3));
print(wrapInt(2147483647), wrapInt(-1), wrapUint(0), wrapUint(5));
print(less(1, 2), less(2, 1), less(NaN, 1), less(1, NaN));
print(half(9), half(1), half(-7.5), half(NaN));
print(lengthOrSelf(11), lengthOrSelf(3), lengthOrSelf(-200));
print(leafOrThrow(1), leafOrThrow(-4));
for (var k: int = 2; k < 4; k++) {
    try {
        leafOrThrow(k);
    } catch (e: Error) {
        print("caught", e.message);
    }
}
print(product(1000, 1000), product(-3, 5), product(2147483647, 2147483647));
var c: Counter = new Counter();
print(c.step(0), c.step(5), c.step(0), c.step(-2), c.count);
var nothing: Counter = null;
try {
    nothing.step(0);
} catch (e: TypeError) {
    print("null receiver", e.errorID);
}
print(sumTo(0), sumTo(1), sumTo(1000));
// The same functions through generic calls (as values, by apply).
var f: Function = leafOrThrow;
print(f(0), f.apply(null, [1]), f.call(null, -1));
try {
    f(7);
} catch (e: Error) {
    print("caught through a value", e.message);
}
try {
    f("x");
} catch (e: Error) {
    print("caught", e.message);
}
var g: Function = fib;
print(g(15), g(2.9), g("10"));
