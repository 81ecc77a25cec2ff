// Methods that read and write their objects' typed slots: the first call
// runs before any offset is recorded, later calls use the recorded ones.
// A store followed by anything that may need the whole method (a null
// check, a call, a loop) must still happen exactly once.
class Node {
    public var count: int = 0;
    public var total: uint = 0;
    public var weight: Number = 1.5;
    public var name: String = "n";
    public var link: Node = null;
    public function bump(): int {
        count++;
        return count;
    }
    public function addTo(by: uint): uint {
        total += by;
        return total;
    }
    public function scale(f: Number): Number {
        weight = weight * f;
        return weight;
    }
    public function next(): Node { return link; }
    public function label(): String { return name; }
    public function linkCount(): int {
        // A store, then a read through another object that may be null.
        count++;
        return link.count;
    }
    public function bumpThenCall(): int {
        count++;
        return twice(count);
    }
    public function bumpThenLoop(n: int): int {
        count++;
        var s: int = 0;
        for (var i: int = 0; i < n; i++) s += count;
        return s;
    }
    public function mix(t: int): int {
        // Two stores and an int product that may leave the exact range.
        count++;
        total = uint((count * 31 + t) & 65535);
        return count * 1000003 + t;
    }
    public function early(by: int): int {
        if (by == 0) return count;
        count += by;
        return count;
    }
}
class Heavy extends Node {
    public var extra: int = 100;
    override public function bump(): int {
        extra++;
        count += 2;
        return count + extra;
    }
}
function twice(n: int): int { return n * 2; }

var a: Node = new Node();
var b: Node = new Node();
var h: Heavy = new Heavy();
a.link = b;
b.link = null;
var sum: int = 0;
for (var i: int = 0; i < 1000; i++) {
    sum += a.bump();
    sum += b.bump() & 7;
}
print("bump", a.count, b.count, sum);
var base: Node = h;
for (i = 0; i < 10; i++) sum = base.bump();
print("override", h.count, h.extra, sum);
var fromBase: Node = new Heavy();
print("subclass slot", fromBase.addTo(5), fromBase.addTo(4294967295), fromBase.early(0), fromBase.early(3));
print("uint", a.addTo(4000000000), a.addTo(500000000));
print("number", a.scale(2), a.scale(0.25), a.scale(-0), 1 / a.weight);
print("pointer", a.next() == b, b.next(), a.next().label(), a.label());

// The store happens once even when the read after it throws.
var before: int = b.count;
try {
    b.linkCount();
} catch (e: Error) {
    print("after store", e.errorID, b.count - before);
}
print("through link", a.linkCount(), a.count);
before = a.count;
print("then call", a.bumpThenCall(), a.count - before);
before = a.count;
print("then loop", a.bumpThenLoop(3), a.count - before);
var mixed: int = 0;
for (i = 0; i < 5; i++) mixed = mixed ^ b.mix(i * 700000000);
print("mix", mixed, b.count, b.total);
print("early", a.early(0) == a.count, a.early(5) - a.count);

var none: Node = null;
try {
    none.bump();
} catch (e: Error) {
    print("null receiver", e.errorID);
}
