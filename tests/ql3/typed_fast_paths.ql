// Typed receivers and machine arithmetic: element reads and writes of
// typed vectors by int, uint and Number indexes, their lengths, Math's
// one-operation functions, and int and uint arithmetic at the edges of
// their ranges. Every error is the generic path's.
class Item {
    public var n: int;
    public function Item(n: int) { this.n = n; }
}

// The outcome of each access: its value, or the number of the error it
// raised.
function readInt(v: Vector.<int>, k: int): String {
    try {
        return "ok " + v[k];
    } catch (e: Error) {
        return "error " + e.errorID;
    }
    return "";
}
function readIntAt(v: Vector.<int>, k: Number): String {
    try {
        return "ok " + v[k];
    } catch (e: Error) {
        return "error " + e.errorID;
    }
    return "";
}
function writeInt(v: Vector.<int>, k: int): String {
    try {
        v[k] = 1;
        return "ok " + v.length;
    } catch (e: Error) {
        return "error " + e.errorID;
    }
    return "";
}
function lengthOf(v: Vector.<int>): String {
    try {
        return "ok " + v.length;
    } catch (e: Error) {
        return "error " + e.errorID;
    }
    return "";
}
function readItem(items: Vector.<Item>, k: int): String {
    try {
        var it: Item = items[k];
        return "ok " + it.n;
    } catch (e: Error) {
        return "error " + e.errorID;
    }
    return "";
}

function ints(): void {
    var v: Vector.<int> = new Vector.<int>(3);
    var i: int = 0;
    var u: uint = 1;
    var d: Number = 2;
    v[i] = 7;
    v[u] = -1;
    v[d] = 2147483647;
    print("int", v[0], v[1], v[2], v.length);
    var n: Number = 3.9;
    v[0] = n;
    print("int from Number", v[0]);
    v[3] = 4; // at the length: grows
    print("grown", v.length, v[3]);
    print("read past", readInt(v, 9));
    print("read negative", readInt(v, -1));
    print("read fraction", readIntAt(v, 1.5));
    print("write past", writeInt(v, 9));
    v.fixed = true;
    print("write fixed", writeInt(v, 4));
    print("null", readInt(null, 0), lengthOf(null));
}

function others(): void {
    var items: Vector.<Item> = new Vector.<Item>(3);
    var u: Vector.<uint> = new Vector.<uint>(2);
    var i: int = -1;
    u[0] = i;
    u[1] = 4294967295;
    print("uint", u[0], u[1], u[0] == u[1]);
    var d: Vector.<Number> = new Vector.<Number>(2);
    d[0] = i;
    d[1] = 0.5;
    var k: uint = 1;
    print("Number", d[0], d[k], d[0] + d[k]);
    items[1] = new Item(5);
    var first: Item = items[0];
    var second: Item = items[1];
    print("objects", first, second.n, items.length);
    print("objects past", readItem(items, 3));
    print("objects null element", readItem(items, 0), readItem(items, 1));
}

function arithmetic(): void {
    var max: int = 2147483647;
    var min: int = -2147483648;
    var a: int = max;
    a++;
    var b: int = min;
    b--;
    print("step", a, b);
    var c: int = max + 1;
    var e: int = min - 1;
    print("add", c, e, max + max);
    var big: int = 123456789;
    var f: int = big * 987654321;
    var g: int = 65536 * 65536;
    var h: int = -46341 * 46341;
    print("multiply", f, g, h);
    var um: uint = 4294967295;
    var uw: uint = um + 1;
    var us: uint = 0;
    us--;
    var ui: int = um + 1;
    print("uint", uw, us, ui);
    var n: Number = max + 1;
    print("Number sum", n);
}

function math(): void {
    print("sqrt", Math.sqrt(2), Math.sqrt(-1), 1 / Math.sqrt(-0));
    print("abs", Math.abs(-3.5), 1 / Math.abs(-0));
    print("floor", Math.floor(-0.5), 1 / Math.floor(-0.5), Math.floor(2.5));
    print("ceil", Math.ceil(-0.5), 1 / Math.ceil(-0.5), Math.ceil(2.1));
}

ints();
others();
arithmetic();
math();
