// Method calls found in the receiver's method table at every call, element
// reads of a Vector.<T> of a class type, and typed object slots stored in a
// loop: more classes at one site than any per-site memory would hold, an
// inherited method, a sub-subclass, an override calling super, a receiver
// of a subclass made after the site's first call; a null element, indexes
// outside the vector, negative and fractional; the same object stored
// again, null over an object and an object over null.
class Step {
    public var count: int = 0;
    public function run(t: int): int { count++; return t; }
    public function label(): String { return "step"; }
}
class Twice extends Step {
    override public function run(t: int): int { count++; return t * 2; }
}
class Plus extends Step {
    private var k: int;
    public function Plus(k: int) { this.k = k; }
    override public function run(t: int): int { count++; return t + k; }
    override public function label(): String { return "plus" + k; }
}
class Inherits extends Plus {
    public function Inherits() { super(100); }
}
class PlusMore extends Plus {
    public function PlusMore() { super(1000); }
    override public function run(t: int): int { return super.run(t) + 1; }
}
class Neg extends Twice {
    override public function run(t: int): int { return -super.run(t); }
}
class Rest extends Step {
    public function sum(...more): int { return more.length; }
    override public function run(t: int): int { count++; return sum(t, t, t); }
}

var steps: Vector.<Step> = new Vector.<Step>();
steps.push(new Step());
steps.push(new Twice());
steps.push(new Plus(5));
steps.push(new Inherits());
steps.push(new PlusMore());
steps.push(new Neg());
steps.push(new Rest());
var n: int = steps.length;
var total: int = 0;
var current: Step = null;
for (var i: int = 0; i < 70; i++) {
    current = steps[i % n];
    total += current.run(i);
}
print(total, current.label(), steps[3].label(), steps[4].count, steps[6].count);

// A class made only now reaches the same site.
class Late extends Neg {
    override public function run(t: int): int { return 7; }
    override public function label(): String { return "late"; }
}
steps.push(new Late());
n = steps.length;
total = 0;
for (i = 0; i < 16; i++) {
    current = steps[i % n];
    total += current.run(i);
}
print(total, current.label());

// The same object stored again, then null and an object in turn.
var holder: Step = steps[0];
for (i = 0; i < 5; i++) holder = steps[0];
print(holder == steps[0], holder.count);
for (i = 0; i < 6; i++) holder = i % 2 == 0 ? null : steps[i];
print(holder.label(), holder == steps[5]);
holder = null;
print(holder);

// Element reads that the in-place read leaves to the general one.
function readAt(v: Vector.<Step>, x: Number): String {
    try {
        var s: Step = v[x];
        return s == null ? "null" : s.label();
    } catch (e: Error) {
        return "error " + e.errorID;
    }
    return "";
}
print(readAt(steps, 2), readAt(steps, 7), readAt(steps, 8), readAt(steps, -1), readAt(steps, 1.5));
var none: Vector.<Step> = null;
print(readAt(none, 0));
var gaps: Vector.<Step> = new Vector.<Step>(3);
gaps[1] = new Plus(9);
print(readAt(gaps, 0), readAt(gaps, 1));
// A negative remainder makes a negative index.
try {
    for (i = 0; i > -3; i--) print(steps[i % n].label());
} catch (e: RangeError) {
    print("range", e.errorID);
}
// A null element, and a call on it.
var calls: int = 0;
try {
    for (i = 0; i < 3; i++) {
        current = gaps[i];
        calls += current.run(i) >= 0 ? 1 : 0;
    }
} catch (e: TypeError) {
    print("null receiver", e.errorID, calls);
}
// A Vector.<*> holds vectors of any family; its reads test each.
var any: Vector.<*> = new Vector.<*>();
any.push(new Plus(1));
any.push(3);
any.push(null);
var firstOfAny: Step = any[0];
print(firstOfAny.label(), any[1], any[2]);
// Fields of a class whose base comes from another block, read and written
// in a loop of one of its methods and through an override.
class Failure extends Error {
    public var tries: int = 0;
    public var note: String = "";
    public function Failure(m: String) { super(m); }
    public function retry(n: int): int {
        for (var j: int = 0; j < n; j++) { tries++; note = note + "r"; }
        return tries;
    }
}
class LoudFailure extends Failure {
    public function LoudFailure() { super("loud"); }
    override public function retry(n: int): int { note = "!"; return super.retry(n) * 10; }
}
var failures: Vector.<Failure> = new Vector.<Failure>();
failures.push(new Failure("quiet"));
failures.push(new LoudFailure());
for (i = 0; i < 4; i++) total = failures[i % 2].retry(i);
print(total, failures[0].tries, failures[0].note, failures[1].tries, failures[1].note, failures[1].message);
