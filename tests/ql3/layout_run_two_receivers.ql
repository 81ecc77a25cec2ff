// Runs of property sites on two receivers (a compare function's a and b),
// each proved on its own, the run going on past a branch: every way one of
// the proofs must be dropped, and each result what the sites give one by
// one.
function byKey(a: *, b: *): Number {
    return a.key != b.key ? a.key - b.key : a.id - b.id;
}
function pair(a: *, b: *): String {
    a.key = a.key + 1;
    b.key = 10;
    return a.key + "," + b.key + "," + a.id + "," + b.id;
}
// 1: two plain objects, the same layout and another one (keys in another
// order), and a sort through the compare function.
print("plain", byKey({key: 3, id: 1}, {key: 5, id: 2}), byKey({key: 4, id: 9}, {key: 4, id: 2}),
      byKey({id: 7, key: 1}, {key: 1, id: 3}), byKey({key: 2, id: 1}, {id: 5, key: 2}));
var items: Array = [];
for (var i: int = 0; i < 12; i++) items.push({key: (i * 7) % 5, id: i});
items.sort(byKey);
var order: Array = [];
for (i = 0; i < items.length; i++) order.push(items[i].key + ":" + items[i].id);
print("sorted", order.join(" "));
// 2: a getter of the second receiver changes the first one's layout
// (deletes a's id, adds a property before it).
class Deleter {
    public var target: Object;
    public var id: int = 4;
    public function get key(): int { delete target.id; target.extra = 1; return 6; }
}
var first: Object = {key: 6, id: 2};
var d: Deleter = new Deleter();
d.target = first;
print("getter", byKey(first, d), first.id, first.extra);
// 3: a setter of the second receiver deletes the first one's key.
class Setter {
    public var target: Object;
    public var id: int = 8;
    private var _key: int = 0;
    public function get key(): int { return _key; }
    public function set key(v: int): void { _key = v; delete target.key; target.key = 100; }
}
var s: Setter = new Setter();
var sa: Object = {key: 1, id: 3};
s.target = sa;
print("setter", pair(sa, s));
// 4: a valueOf run by the comparison before the branch (then by a +)
// deletes b's id, grows its table and adds the id again.
var b4: Object = null;
var a4: Object = {key: {valueOf: function (): Number {
    delete b4.id;
    for (var k: int = 0; k < 20; k++) b4["n" + k] = k;
    b4.id = 7;
    return 2;
}}, id: 10};
function plusThen(a: *, b: *): * {
    var t: * = a.id + b.id;
    t = a.key + t;
    return t + b.id;
}
function minusThen(a: *, b: *): * {
    var t: * = a.id + b.id;
    t = a.key - t;
    return t + b.id;
}
// Each twice, with a new b: the second time the first receiver's sites
// find it in their caches.
var results: Array = [];
for (i = 0; i < 2; i++) {
    b4 = {key: 2, id: 30};
    results.push(byKey(a4, b4));
    b4 = {key: 2, id: 30};
    results.push(plusThen(a4, b4));
    b4 = {key: 2, id: 30};
    results.push(minusThen(a4, b4));
}
print("valueOf", results.join(" "), b4.id);
// 5: two variables holding one object: writes through either are read back
// through the other.
var same: Object = {key: 1, id: 2};
print("aliases", pair(same, same), byKey(same, same));
// 6: a second receiver of another type: a class instance with the names as
// its own fields, an Array with them as dynamic properties, and null.
class Keyed {
    public var key: int;
    public var id: int;
    public function Keyed(k: int, i: int) { key = k; id = i; }
}
var arr: Array = [];
arr.key = 5;
arr.id = 1;
print("types", byKey({key: 5, id: 3}, new Keyed(5, 1)), byKey({key: 2, id: 3}, arr), byKey(arr, new Keyed(5, 9)));
try {
    byKey({key: 1, id: 1}, null);
} catch (e: TypeError) {
    print("null", e.errorID);
}
// 7: the second receiver's proof made in one branch only, the run entered
// again by a loop: the read after the two branches meet must not take the
// proof of the round before (a name first read there is left to its site).
function sums(list: Array): String {
    var out: Array = [];
    for (var j: int = 0; j + 1 < list.length; j += 2) {
        var a: * = list[j];
        var b: * = list[j + 1];
        var t: * = a.x;
        if (a.flag) t = t + b.x + b.y;
        t = t + b.x;
        out.push(t);
    }
    return out.join(" ");
}
print("rounds", sums([{x: 1, flag: true}, {x: 2, y: 3}, {x: 4, flag: false}, {y: 30, x: 5},
                      {x: 6, flag: false}, {x: 7, y: 8}, {x: 9, flag: true}, {z: 0, x: 11, y: 12}]));
// 8: a register stored between two sites of the run: the later site reads
// the object the register holds then.
function swapped(a: *, b: *): String {
    var r: * = a;
    var u: * = r.key;
    r = b;
    return u + "," + r.key + "," + a.key;
}
print("register", swapped({key: 1}, {key: 2}));
// 9: a script variable read, then script that stores another object in
// it (a valueOf, a getter), then the run's proof of the value read: a later
// read of the variable is the new object, not the proved one.
var ga: * = null;
var gb: * = null;
var flip: * = {valueOf: function (): Number { gb = {x: 100, y: 200}; return 1; }};
class Swapper {
    public function get g(): int { gb = {x: 300, y: 400}; return 7; }
}
var swapper: * = new Swapper();
var oldGb: * = null;
ga = {x: 5};
gb = {x: 1, y: 2};
oldGb = gb;
ga.x;
gb.x = flip + 1;
ga.x = gb.y;
print("stale", ga.x, oldGb.x, gb.x);
ga = {x: 5};
gb = {x: 1, y: 2};
oldGb = gb;
ga.x;
gb.x = swapper.g;
ga.x = gb.y;
print("stale getter", ga.x, oldGb.x, gb.x);
