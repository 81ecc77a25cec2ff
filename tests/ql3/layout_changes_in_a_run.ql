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
