// Calls whose callee a site keeps: a receiver of another class at the same
// site (a subclass made after the first call, an override, an interface
// implemented by two classes), a site whose receivers keep changing, and
// a known global function that code tries to replace.
interface Shape { function area(): int; }
class Base implements Shape {
    public function name(): String { return "base"; }
    public function plain(k: int): int { return k + 1; }
    public function area(): int { return 1; }
}
class Square extends Base {
    override public function name(): String { return "square"; }
    override public function area(): int { return 4; }
}
class Circle implements Shape {
    public function area(): int { return 3; }
}
function describe(b: Base): String { return b.name() + ":" + b.plain(1); }
function measure(s: Shape): int { return s.area(); }
function twice(k: int): int { return k * 2; }

print(describe(new Base()), describe(new Base()));
// The site saw only Base so far; a Square reaches the override.
print(describe(new Square()), describe(new Base()));
var out: Array = [];
for (var i: int = 0; i < 24; i++) out.push(describe(i % 3 == 0 ? new Square() : new Base()));
print(out.join(" "));
var shapes: Array = [new Circle(), new Base(), new Square(), new Circle()];
var total: int = 0;
for (var j: int = 0; j < 40; j++) total += measure(shapes[j % 4]);
print(total);
var sum: int = 0;
for (var k: int = 0; k < 5; k++) sum += twice(k);
print(sum);
// A method slot cannot be assigned: the error, and the same function after.
var global: Object = this;
try {
    global.twice = function (k: int): int { return k * 3; };
} catch (e: ReferenceError) {
    print(e.errorID);
}
print(twice(5), twice(6));
// A null receiver at a site that has a record still fails as before.
try {
    describe(null);
} catch (e: TypeError) {
    print(e.errorID);
}
