// Method calls at one site over receivers of several classes, more than the
// site keeps, and dynamic properties whose objects change layout while a
// loop reads them: every call reaches its own class's method, every read
// sees the value it should, and a null receiver still raises its error.
interface Named { function name(): String; }
class A implements Named {
    public var hits: int = 0;
    public function step(t: int): int { hits++; return t + 1; }
    public function name(): String { return "a"; }
}
class B extends A {
    override public function step(t: int): int { hits++; return t * 2; }
    override public function name(): String { return "b"; }
}
// No override: reaches A's method through a table of its own.
class C extends A {}
class D extends B {
    override public function step(t: int): int { hits++; return super.step(t) + 1000; }
}
class E extends A {
    override public function step(t: int): int { hits++; return -t; }
    override public function name(): String { return "e"; }
}
class F extends C {
    override public function step(t: int): int { hits++; return t % 7; }
}
class G implements Named {
    public function name(): String { return "g"; }
}

function drive(list: Vector.<A>, rounds: int): int {
    var sum: int = 0;
    for (var i: int = 0; i < rounds; i++) sum = (sum + list[i % list.length].step(i)) & 0xFFFFFF;
    return sum;
}
function names(list: Array): String {
    var s: String = "";
    for (var i: int = 0; i < list.length; i++) s += Named(list[i]).name();
    return s;
}

// Two, then four, then six classes over the same site (drive's call).
var two: Vector.<A> = new <A>[new A(), new B(), new A()];
var four: Vector.<A> = new <A>[new A(), new B(), new C(), new D(), new B()];
var six: Vector.<A> = new <A>[new A(), new B(), new C(), new D(), new E(), new F()];
print(drive(two, 30), drive(four, 50), drive(six, 600), drive(two, 30), drive(four, 50));
var counts: Array = [];
for each (var t: A in six) counts.push(t.hits);
print(counts.join(","));
// The interface site over five classes, twice.
var all: Array = [new A(), new B(), new C(), new D(), new E(), new F(), new G()];
print(names(all), names(all.reverse()));
// A null receiver at a site with entries for several tables.
var holes: Vector.<A> = new <A>[new B(), new C(), null];
try {
    drive(holes, 10);
} catch (e: TypeError) {
    print("TypeError", e.errorID, holes[0].hits, holes[1].hits);
}

// Dynamic properties: four objects of one layout, then one with its name at
// another place in its table, one that loses the name and gets it back, and
// one that grows its table mid-loop.
function total(objects: Array, rounds: int): * {
    var s: * = 0;
    for (var i: int = 0; i < rounds; i++) {
        var o: * = objects[i % objects.length];
        var x: * = o.x;
        if (x === undefined) {
            s = s + 100000;
        } else {
            o.x = (x + o.y) % 1000;
            s = s + o.x;
        }
        if (i == 7) delete objects[1].x;
        if (i == 11) objects[1].x = 5;
        if (i == 13) for (var k: int = 0; k < 20; k++) objects[2]["p" + k] = k;
    }
    return s;
}
var objects: Array = [{x: 1, y: 2}, {x: 3, y: 4}, {x: 5, y: 6}, {y: 8, x: 7}];
print(total(objects, 40), objects[0].x, objects[1].x, objects[2].x, objects[2].p19, objects[3].x);
