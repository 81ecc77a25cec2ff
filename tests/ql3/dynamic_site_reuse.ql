// One read site and one write site that see, in turn, plain objects of one
// layout, an instance of a dynamic class with the same names, a property
// deleted and made again between two visits, a value set to undefined and a
// table that grows under the site between two visits.
dynamic class Bag {
    public var fixed: int = 7;
}

function visit(o: *): * {
    o.x = o.x + 1;
    return o.x;
}

var plainA: Object = {x: 1, y: 2};
var plainB: Object = {x: 10, y: 20};
var bag: Bag = new Bag();
bag.x = 100;
var line: Array = [];
for (var round: int = 0; round < 3; round++) {
    line.push(visit(plainA), visit(plainB), visit(bag));
}
print(line.join(" "));
delete plainB.x;
print(visit(plainA), visit(plainB), plainB.x);
plainB.x = 50;
print(visit(plainB), visit(plainA));
plainA.x = undefined;
print(visit(plainB), visit(plainA));
for (var k: int = 0; k < 40; k++) plainB["extra" + k] = k;
print(visit(plainB), visit(plainB), plainB.extra39, bag.fixed, visit(bag));

// The % of two ints: signs, zero divisors and the one quotient past the
// range of int.
var m: int = -2147483648;
var minus: int = -1;
var zero: int = 0;
var seven: int = 7;
var three: int = -3;
var negFour: int = -4;
var two: int = 2;
print(seven % three, negFour % two, 1 / (negFour % two), 1 / (m % minus), seven % zero, zero % three, 1 / (zero % three));
var acc: int = 0;
for (var i: int = -5; i < 6; i++) acc = acc * 3 + (i % seven) + (i % three);
print(acc);

// One write site storing ints, then a string, an object and an int again
// over each other: the object must stay alive while the table holds it.
function put(o: *, v: *): void { o.v = v; }
var holder: Object = {v: 0};
put(holder, 1);
put(holder, 2);
put(holder, "text " + holder.v);
print(holder.v);
put(holder, {inner: [1, 2, 3]});
for (var g: int = 0; g < 200; g++) line = [g, "garbage " + g];
print(holder.v.inner.join(","));
put(holder, 3);
print(holder.v);
