// One read site and one write site on plain objects whose tables differ
// under the site's cached slot: a big table then a small one (the slot lies
// past the small table's end), a name deleted and set again, a second
// layout, values that are ints, Numbers, strings and undefined, an int
// that outgrows the int range, a name marked not enumerable, and a class
// whose getter and setter stand for the name.
function bump(o: *): * {
    o.n = o.n + 1;
    return o.n;
}

function read(o: *): * {
    return o.n;
}

var big: Object = {};
for (var k: int = 0; k < 60; k++) big["q" + k] = k;
big.n = 0;
var small: Object = {n: 100};
var empty: Object = {};
print(bump(big), bump(big), bump(small), bump(big), bump(small));
print(read(empty), read(big), read(empty), read(small));
empty.n = 5;
print(bump(empty), bump(big), big.q59);

delete small.n;
print(read(small), bump(big));
small.n = 7;
print(bump(small), read(small), bump(big));
delete big.n;
big.n = -1;
print(bump(big), bump(small));

var other: Object = {m: 1, n: 2, o: 3};
print(bump(other), bump(small), bump(other), bump(big));

var values: Object = {n: 1.5};
print(bump(values), bump(values));
values.n = "s";
print(bump(values), read(values));
values.n = undefined;
print(bump(values), read(values));
values.n = 268435454;
print(bump(values), bump(values), bump(values));
values.n = 2147483646;
print(bump(values), bump(values), bump(values) - 2147483648);
values.setPropertyIsEnumerable("n", false);
var names: Array = [];
for (var name: String in values) names.push(name);
print(bump(values), read(values), names.length, values.propertyIsEnumerable("n"));

class Counter {
    private var count: int = 40;
    public function get n(): int { return count * 2; }
    public function set n(v: int): void { count = v; }
}
var counter: Counter = new Counter();
print(bump(counter), read(counter), bump(big), bump(counter), read(small));

// A name found on the prototype, not in the object's own table: reads
// see it, a write makes an own property over it.
var fresh: Object = {p: 1};
print(read(fresh));
Object.prototype.n = 10;
print(read(fresh), bump(fresh), read({p: 2}), bump(big), read(fresh));
delete Object.prototype.n;
print(read({p: 3}), read(fresh));
