// Methods that call themselves: on the same object, on another object of the
// same class, on the class object (a static method), on a subclass that
// overrides the method (the override runs), on one that inherits it, with an
// omitted optional argument, and on a null receiver partway down (the error,
// then the program goes on).
class Chain {
    public var next: Chain;
    public var tag: int;
    public function Chain(tag: int, next: Chain) { this.tag = tag; this.next = next; }
    public function sum(): int { return tag + (next ? next.sum() : 0); }
    public function sumUnchecked(): int { return tag + next.sumUnchecked(); }
    public function count(n: int, step: int = 1): int { return n <= 0 ? 0 : step + count(n - 1); }
}
class Loud extends Chain {
    public function Loud(tag: int, next: Chain) { super(tag, next); }
    override public function sum(): int { return 1000 + super.sum(); }
    override public function count(n: int, step: int = 1): int { return 100 + super.count(n, step); }
}
class Quiet extends Chain {
    public function Quiet(tag: int, next: Chain) { super(tag, next); }
}
class Digits {
    public static function of(n: int): String { return n < 10 ? String(n) : of(int(n / 10)) + "," + (n % 10); }
}
function fact(n: int): Number { return n <= 1 ? 1 : n * fact(n - 1); }
function countdown(n: int, out: Array): void {
    out.push(n);
    if (n > 0) countdown(n - 1, out);
}

print(fact(10), fact(20));
var steps: Array = [];
countdown(4, steps);
print(steps.join(" "));
// Plain objects of one class, then a chain with an override in the middle.
print(new Chain(1, new Chain(2, new Chain(3, null))).sum());
print(new Chain(1, new Loud(2, new Chain(3, new Loud(4, null)))).sum());
print(new Quiet(1, new Chain(2, new Quiet(3, null))).sum());
// The default of the omitted argument, and the override reached from the
// base method's own recursive call.
print(new Chain(0, null).count(5), new Chain(0, null).count(3, 7));
print(new Loud(0, null).count(2), new Quiet(0, null).count(4));
// Each level's receiver is the next link; the last one is null.
try {
    print(new Chain(1, new Chain(2, null)).sumUnchecked());
} catch (e: TypeError) {
    print(e.errorID);
}
print(new Chain(5, new Chain(6, null)).sum());
print(Digits.of(90417), Digits.of(7));
// Recursion that reads other globals of the script (a function, a variable,
// Math): each level looks them up or is handed them by the level above;
// then a recursive function with a try block.
function twice(n: int): int { return n * 2; }
var base: int = 3;
function walk(n: int): int { return n <= 0 ? base : twice(walk(n - 1)) + Math.max(n, 0); }
function guarded(n: int): String {
    try {
        if (n == 0) throw new Error("bottom");
        return n + ":" + guarded(n - 1);
    } catch (e: Error) {
        return e.message + "@" + n + "/" + twice(n);
    }
    return "";
}
print(walk(4), guarded(3));
