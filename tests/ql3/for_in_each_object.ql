// for-in and for each over an object's own dynamic properties (the order
// is not fixed: the names are sorted before printing).
function sorted(list: Array): Array {
    for (var i: int = 1; i < list.length; i++) {
        var v: String = list[i];
        var j: int = i - 1;
        while (j >= 0 && list[j] > v) {
            list[j + 1] = list[j];
            j--;
        }
        list[j + 1] = v;
    }
    return list;
}
var o: Object = {b: 2, a: 1, c: 3};
var names: Array = [];
for (var k: String in o) names.push(k);
print(sorted(names).join(","));
var sum: int = 0;
for each (var v: int in o) sum += v;
print(sum);
o.d = 4;
delete o.a;
names = [];
for (k in o) names.push(k);
print(sorted(names).join(","));
dynamic class Bag {
    public var fixed: int = 1;
}
var bag: Bag = new Bag();
bag.extra = 2;
bag.more = 3;
names = [];
for (k in bag) names.push(k);
print(sorted(names).join(","), bag.fixed);
