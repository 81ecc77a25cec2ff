// Classes made in the order the script defines them, each type resolved as
// its class object is made: class initialisers run in definition order, a
// class reading another's statics before that class exists, subclasses over
// bases of their own block and of the builtin one, accessors and methods
// overridden, interfaces, slots typed by the class itself and by vectors of
// it, and constants read before and after their class initialiser.
class Log {
    public static var lines: Array = [];
}
interface Named {
    function get label(): String;
}
class Base implements Named {
    public static var made: int = 0;
    public static const KIND: String = "base";
    Log.lines.push("Base init, Later is " + typeof (Later));
    public var next: Base;
    public var kids: Vector.<Base> = new Vector.<Base>();
    public function Base() { made++; }
    public function get label(): String { return "base#" + made; }
    public function describe(): String { return label + "/" + kind(); }
    protected function kind(): String { return KIND; }
}
class Middle extends Base {
    public static var seen: String = "middle saw " + Base.made + " " + Base.KIND;
    Log.lines.push("Middle init: " + seen);
    override public function get label(): String { return "middle(" + super.label + ")"; }
    override protected function kind(): String { return "middle"; }
}
class Leaf extends Middle {
    Log.lines.push("Leaf init, Middle.seen=" + Middle.seen);
    public var depth: Number = 2.5;
    override protected function kind(): String { return "leaf<" + super.kind() + ">"; }
}
class Oops extends Error {
    public var code: int;
    public function Oops(m: String, c: int) { super(m); code = c; }
}
class Later {
    public static var value: int = compute();
    private static function compute(): int { Log.lines.push("Later.compute"); return Leaf.made * 100; }
}
var a: Base = new Base();
var b: Leaf = new Leaf();
a.next = b;
a.kids.push(b);
a.kids.push(new Middle());
print(Log.lines.join("\n"));
print(a.describe(), b.describe(), a.kids[1].describe(), a.next.label);
print(Base.made, Middle.made, Leaf.made, Later.value, b.depth);
var n: Named = b;
print(n.label, b is Named, b is Middle, a is Leaf, Leaf.KIND);
try {
    throw new Oops("bad", 7);
} catch (e: Oops) {
    print(e.message, e.code, e is Error, e.name);
}
var k: Class = Leaf;
var made: Object = new k();
print(made is Base, (made as Base).describe(), made.constructor == Leaf, String(k));
try {
    var none: Base = null;
    none.describe();
} catch (e: TypeError) {
    print(e.errorID);
}
