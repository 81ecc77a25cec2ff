// Runs of property reads and writes on one receiver whose layout changes in
// the middle of the run (arithmetic or a name conversion running code, a
// delete, a prototype's property, a setter, a getter that adds): each result
// is what the sites give one by one.
function show(label: String, o: *): void {
    var keys: Array = [];
    for (var k: String in o) keys.push(k + "=" + o[k]);
    keys.sort();
    print(label, keys.join(" "));
}
// 1: a valueOf run by the arithmetic between two sites adds a property.
var o1: Object = {a: 1, b: 2};
var sneaky: Object = {valueOf: function (): Number { o1.c = 30; delete o1.a; return 5; }};
o1.b = sneaky;
o1.a = o1.a + o1.b;
o1.b = o1.b + 1;
o1.c = o1.c + o1.a;
show("valueOf adds and deletes", o1);
// 2: a delete between two sites of the run.
var o2: Object = {x: 1, y: 2, z: 3};
for (var i: int = 0; i < 3; i++) {
    o2.x = o2.x + o2.y;
    if (i == 1) delete o2.y;
    o2.z = o2.z + (o2.y == undefined ? 100 : o2.y);
}
show("delete in the run", o2);
// 3: the prototype changes in the middle of the run: a name read through it.
var protoA: Object = {shared: "A"};
var protoB: Object = {shared: "B"};
var Maker: Function = function (): void {};
Maker.prototype = protoA;
var o3: * = new Maker();
o3.own = 1;
var before: String = o3.shared;
o3.own = o3.own + 1;
protoA.shared = "A2";
var middle: String = o3.shared;
o3.shared = "own";
o3.own = o3.own + 1;
print("prototype", before, middle, o3.shared, o3.own);
// 4: a class with a setter: the write runs code that changes another field.
class Guarded {
    private var _v: int = 0;
    public var log: String = "";
    public var extra: int = 0;
    public function get v(): int { return _v; }
    public function set v(x: int): void { _v = x * 2; log += "set" + x + ";"; extra = extra + 1; }
}
var g: * = new Guarded();
for (i = 0; i < 3; i++) {
    g.v = g.v + 1;
    g.extra = g.extra + 10;
    g.log = g.log + "|";
}
print("setter", g.v, g.extra, g.log);
// 5: a computed name whose conversion adds a property to the receiver.
var o6: * = {p: 1, q: 2};
var trap: Object = {toString: function (): String { o6.r = "added"; return "q"; }};
for (i = 0; i < 2; i++) {
    o6.p = o6.p + 1;
    var name: String = String(trap);
    o6[name] = o6[name] + o6.p;
    o6.p = o6.p + (o6.r == undefined ? 0 : 100);
}
show("a name's conversion adds", o6);
// 6: a getter of a dynamic class that adds a property to its receiver.
dynamic class Open {
    public function get grow(): int {
        this["n" + count] = count;
        count++;
        return count;
    }
    public var count: int = 0;
}
var o7: * = new Open();
o7.x = 1;
for (i = 0; i < 3; i++) {
    o7.x = o7.x + o7.grow;
    o7.x = o7.x + (o7.n1 == undefined ? 0 : o7.n1 * 10);
}
show("a getter adds", o7);
// The cases below repeat a run in a loop, so that its proof is made on the
// first passes and the change comes in a later one, with the run's receiver
// a local (in a function) or a script variable.
// 7: valueOf run by the arithmetic deletes a name of the run and adds
// enough properties to grow the table (every key moves).
function growsInTheRun(): String {
    var o: * = {a: 1, b: 2, c: 3};
    var log: Array = [];
    for (var i: int = 0; i < 4; i++) {
        if (i == 2)
            o.b = {valueOf: function (): Number {
                delete o.a;
                for (var k: int = 0; k < 20; k++) o["p" + k] = k;
                return 7;
            }};
        o.a = o.a + o.b;
        o.c = o.c + o.a;
        o.b = 2;
        log.push(o.a + "/" + o.c);
    }
    return log.join(" ") + " p19=" + o.p19;
}
print("grows in the run", growsInTheRun());
// 8: toString run by a concatenation deletes the name written next.
function concatenationDeletes(): String {
    var o: * = {s: "s", t: "t", u: "u", v: "-"};
    var log: Array = [];
    for (var i: int = 0; i < 3; i++) {
        if (i == 1) o.t = {toString: function (): String { delete o.u; o.v = "v"; return "T"; }};
        o.s = o.s + o.t;
        o.u = o.u + o.s;
        o.t = "t";
        log.push(o.s + ":" + o.u + ":" + o.v);
    }
    return log.join(" ") + " u in o: " + ("u" in o);
}
print("a concatenation deletes", concatenationDeletes());
// 9: a subtraction's conversion in the middle of the run runs valueOf, which
// deletes the name read next.
function coercionDeletes(o: *, trap: *): String {
    var log: Array = [];
    for (var i: int = 0; i < 3; i++) {
        if (i == 2) o.x = trap;
        o.y = o.y + 1;
        var n: int = o.x - 0;
        o.y = o.y + n;
        o.x = n + 1;
        log.push(o.x + "," + o.y);
    }
    return log.join(" ") + " y in o: " + ("y" in o);
}
var coerced: * = {x: 1, y: 10};
print("a coercion deletes", coercionDeletes(coerced, {valueOf: function (): Number { delete coerced.y; return 5; }}));
// 10: the run's variable is given another object of the same layout, or
// null, between two of its sites.
function receiverChanges(other: *): String {
    var p: * = {a: 1, b: 2};
    var q: * = {a: 100, b: 200};
    var log: Array = [];
    for (var i: int = 0; i < 3; i++) {
        var next: * = i == 2 ? other : q;
        var first: * = p;
        p.a = p.a + 1;
        p = next;
        p.b = p.b + p.a;
        p = first;
        log.push(p.a + "," + p.b + "," + q.a + "," + q.b);
    }
    return log.join(" ");
}
print("another receiver", receiverChanges({a: 5, b: 6}));
try {
    receiverChanges(null);
} catch (e: TypeError) {
    print("a null receiver", e.errorID, e.getStackTrace().split("\n").slice(0, 3).join(" | "));
}
// 11: the receivers of one run's sites alternate among plain objects of one
// layout, an instance of a class whose setter changes another field, and a
// plain object of another layout.
class Counted {
    public var a: int = 0;
    private var _b: int = 0;
    public var writes: int = 0;
    public function get b(): int { return _b; }
    public function set b(v: int): void { _b = v; writes++; a = a + 1000; }
}
var mixed: Array = [{a: 1, b: 2}, new Counted(), {b: 3, a: 4}, {a: 5, b: 6, c: 7}, {a: 8, b: 9}];
var mixedLog: Array = [];
for (var m: int = 0; m < 10; m++) {
    var r: * = mixed[m % 5];
    r.b = r.b + r.a;
    r.a = r.a + 1;
    r.b = r.b * 2;
}
for (m = 0; m < 5; m++) mixedLog.push(mixed[m].a + "/" + mixed[m].b);
print("mixed receivers", mixedLog.join(" "), (mixed[1] as Counted).writes);
// 12: a script variable as the run's receiver, its value's valueOf adding
// to the receiver in a late pass.
var shared: * = {n: 0, step: 1};
for (var s: int = 0; s < 5; s++) {
    if (s == 3) shared.step = {valueOf: function (): Number { shared.extra = s; delete shared.n; return 2; }};
    shared.n = shared.n + shared.step;
    shared.n = shared.n + 1;
    shared.step = 1;
}
show("a script variable's run", shared);
// 13: inside one run, a site on another receiver (of a name the run's
// receiver has too): a plain object's own property (read and written in
// place), then a class's setter that deletes and adds on the run's receiver.
class Meddler {
    public var target: *;
    public function get v(): int { return 0; }
    public function set v(x: int): void {
        delete target.y;
        for (var k: int = 0; k < 20; k++) target["m" + k] = x;
    }
}
function otherReceivers(meddler: *, other: *): String {
    var a: * = {x: 1, y: 2, v: 0};
    meddler.target = a;
    var log: Array = [];
    for (var i: int = 0; i < 3; i++) {
        var who: * = i == 2 ? meddler : other;
        a.x = a.x + 1;
        who.v = a.x;
        a.y = a.y + a.x;
        a.x = a.x + who.v;
        log.push(a.x + "," + a.y);
    }
    return log.join(" ") + " m19=" + a.m19;
}
print("another receiver in the run", otherReceivers(new Meddler(), {v: 10}));
