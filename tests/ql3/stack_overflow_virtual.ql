// Recursion through methods found in the receiver's method table (two
// classes calling each other's override) ends in the catchable error 1023,
// again on a second try, and a bounded one runs to its end.
class Hopper {
    public var other: Hopper;
    public function step(n: int): int { return other.step(n + 1) + 1; }
}
class Bounded extends Hopper {
    override public function step(n: int): int { return n >= 50 ? n : other.step(n + 1); }
}
class Echo extends Hopper {
    override public function step(n: int): int { return other.step(n + 1); }
}

function outcome(w: Hopper): String {
    try {
        return "ended " + w.step(0);
    } catch (e: Error) {
        return e.errorID + " " + e.message;
    }
    return "";
}
var a: Hopper = new Hopper();
var b: Echo = new Echo();
a.other = b;
b.other = a;
print(outcome(a));
print(outcome(b));
var c: Bounded = new Bounded();
var d: Echo = new Echo();
c.other = d;
d.other = c;
print(outcome(c));
