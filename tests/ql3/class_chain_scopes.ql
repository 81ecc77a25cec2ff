// A deep chain of classes: each sees its bases' statics through its scopes,
// a static initialiser reads a base's, and an error subclass chain keeps
// its own.
class C0 {
    public static var origin: String = "c0";
    public static function tag(s: String): String { return "<" + s + ">"; }
    public function depth(): int { return 0; }
}
class C1 extends C0 { public static var one: int = 1; override public function depth(): int { return super.depth() + 1; } }
class C2 extends C1 { override public function depth(): int { return super.depth() + 1; } }
class C3 extends C2 { public static var fromBase: String = origin + one; override public function depth(): int { return super.depth() + 1; } }
class C4 extends C3 { override public function depth(): int { return super.depth() + 1; } }
class C5 extends C4 {
    public static var origin: String = "c5";
    override public function depth(): int { return super.depth() + 1; }
}
class C6 extends C5 { override public function depth(): int { return super.depth() + 1; } }
class C7 extends C6 {
    override public function depth(): int { return super.depth() + 1; }
    public function look(): String { return tag(origin) + one + fromBase; }
    public static function seen(): String { return origin + "/" + C0.origin + "/" + fromBase; }
}
class Failure extends Error {
    public function Failure(m: String) { super(m); }
}
class NamedFailure extends Failure {
    public function NamedFailure(m: String) { super("named " + m); }
}
class DeepFailure extends NamedFailure {
    public function DeepFailure(m: String) { super(m); }
}
var c: C7 = new C7();
print(c.depth(), c.look(), C7.seen(), C3.fromBase);
print(c is C0, c is C4, C5.origin, C0.origin);
try {
    throw new DeepFailure("x");
} catch (e: Failure) {
    print(e.message, e is NamedFailure, e is Error);
}
