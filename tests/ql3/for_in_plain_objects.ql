// for-in and for-each over plain Objects: integer names before the others,
// the prototype's enumerable names after the object's own, names deleted
// during the walk, names made not enumerable, an object with nothing of its
// own, the same object walked inside its own walk, and a dynamic class's
// instance beside a plain one. The order within the integer names and within
// the others follows the table, which follows where the names' strings lie:
// each group is printed sorted, with whether the integers came first.
function names(o: Object): String {
    var ints: Array = [], others: Array = [], intsFirst: Boolean = true;
    for (var k: String in o) {
        if (String(uint(k)) == k) {
            if (others.length) intsFirst = false;
            ints.push(k);
        } else {
            others.push(k);
        }
    }
    return ints.sort().join(",") + "|" + others.sort().join(",") + (intsFirst ? "" : " (integers not first)");
}
var o: Object = {b: 1, a: 2};
o[3] = "three";
o["10"] = "ten";
o.c = 4;
print(names(o));
var values: Array = [];
for each (var v: * in o) values.push(v);
print(values.sort().join(","));

Object.prototype.shared = "inherited";
Object.prototype.setPropertyIsEnumerable("shared", true);
var last: String;
for (var any: String in o) last = any;
print(names(o), names({}), last);
delete Object.prototype.shared;
print(names({}), names(o));

var walked: Array = [];
var d: Object = {p: 1, q: 2, r: 3, s: 4};
for (var key: String in d) {
    walked.push(key);
    if (key != "q") delete d[key];
}
print(walked.sort().join(","), names(d));

var hidden: Object = {x: 1, y: 2, z: 3};
hidden.setPropertyIsEnumerable("y", false);
print(names(hidden), hidden.y);

var pairs: Array = [];
var small: Object = {m: 1, n: 2};
for (var outer: String in small)
    for (var inner: String in small) pairs.push(outer + inner);
print(pairs.sort().join(","));

dynamic class Bag {
    public var fixed: int = 1;
}
var bag: Bag = new Bag();
bag.loose = 2;
bag[7] = 3;
print(names(bag));

var many: Object = {};
for (var i: int = 0; i < 100; i++) many["k" + i] = i;
for (var j: int = 0; j < 100; j += 3) delete many["k" + j];
var total: int = 0, count: int = 0;
for (var n: String in many) {
    total += many[n];
    count++;
}
print(count, total);
var none: Object = null;
for (var never: String in none) print("never");
print("done");
