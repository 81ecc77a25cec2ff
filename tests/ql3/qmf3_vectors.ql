// Vectors through writeObject and readObject of a ByteArray: each family
// with its fixed flag, shared references, a vector of aliased objects with
// cycles, and hand-made bytes, truncated and corrupt; a Date and a
// Dictionary read before any script made one.
import vantel.utils.ByteArray;
import vantel.utils.Dictionary;
import vantel.net.registerClassAlias;

class Node {
    public var id: int;
    public var next: Object;
}
registerClassAlias("Node", Node);

function hex(b: ByteArray): String {
    var s: String = "";
    for (var i: uint = 0; i < b.length; i++) {
        var h: String = b[i].toString(16);
        s += (i > 0 ? " " : "") + (h.length < 2 ? "0" + h : h);
    }
    return s;
}

function trip(v: *): * {
    var b: ByteArray = new ByteArray();
    b.writeObject(v);
    b.position = 0;
    var r: * = b.readObject();
    if (b.bytesAvailable != 0) print("left over", b.bytesAvailable);
    return r;
}

function fromBytes(bytes: Array): * {
    var b: ByteArray = new ByteArray();
    for each (var x: int in bytes) b.writeByte(x);
    b.position = 0;
    try {
        return b.readObject();
    } catch (e: Error) {
        return "error " + e.errorID;
    }
    return null;
}

// Classes no script has touched yet: made when a value of theirs is read.
var early: * = fromBytes([0x08, 0x01, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0]);
print("Date read first", early is Date, early.time);
early = fromBytes([0x11, 0x03, 0x00, 0x06, 0x03, 0x6B, 0x04, 0x01]);
print("Dictionary read first", early is Dictionary, early["k"]);

var ints: Vector.<int> = new Vector.<int>();
ints.push(1, -2);
var written: ByteArray = new ByteArray();
written.writeObject(ints);
print("int bytes", hex(written));

var r: * = trip(ints);
print("int", r, r is Vector.<int>, r.fixed, r === ints);
var uints: Vector.<uint> = new Vector.<uint>(2, true);
uints[0] = 4294967295;
r = trip(uints);
print("uint", r, r is Vector.<uint>, r.fixed);
var doubles: Vector.<Number> = new Vector.<Number>();
doubles.push(0.5, -1e300, NaN);
r = trip(doubles);
print("Number", r, r is Vector.<Number>, r.fixed);
var any: Vector.<*> = new Vector.<*>();
any.push(1, "two", null, undefined);
any.push(any);
r = trip(any);
print("*", r.length, r[0], r[1], r[2], r[3], r[4] === r, r is Vector.<*>);
var strings: Vector.<String> = new Vector.<String>();
strings.push("a", "b");
r = trip(strings);
print("String without alias", r, r is Vector.<Object>);

// A vector of aliased objects whose members point back at the vector and
// at each other.
var nodes: Vector.<Node> = new Vector.<Node>();
for (var i: int = 0; i < 3; i++) {
    var n: Node = new Node();
    n.id = i;
    nodes.push(n);
}
nodes[0].next = nodes[1];
nodes[1].next = nodes[2];
nodes[2].next = nodes;
r = trip(nodes);
print("Node", r.length, r is Vector.<Node>, r[0] is Node, r[0].next === r[1], r[1].next === r[2], r[2].next === r,
      r[0].id + r[1].id + r[2].id);

// One vector twice in a graph comes back once.
var shared: Object = {a: ints, b: ints, c: [ints]};
r = trip(shared);
print("shared", r.a === r.b, r.c[0] === r.a, r.a);

print("bytes uint fixed", fromBytes([0x0E, 0x03, 0x01, 0, 0, 0, 7]), fromBytes([0x0E, 0x03, 0x01, 0, 0, 0, 7]).fixed);
print("bytes objects", fromBytes([0x10, 0x05, 0x00, 0x03, 0x2A, 0x06, 0x03, 0x78, 0x06, 0x00]));
print("bytes truncated", fromBytes([0x0D, 0x05, 0x00, 0, 0, 0, 1]));
print("bytes huge count", fromBytes([0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00]));
print("bytes bad reference", fromBytes([0x10, 0x03, 0x00, 0x03, 0x2A, 0x10, 0x02]));
