// private, protected and internal members: visible where they should be,
// not found from outside.
class Base {
    private var secret: int = 1;
    protected var shared: int = 2;
    internal var pkg: int = 3;
    public function reveal(): int { return secret; }
}
class Sub extends Base {
    public function get sum(): int { return shared + pkg + reveal(); }
}
var s: Sub = new Sub();
print(s.sum, s.pkg);
var o: * = s;
try {
    print(o.secret);
} catch (e: ReferenceError) {
    print("no secret", e.errorID);
}
try {
    print(o.shared);
} catch (e: ReferenceError) {
    print("no shared", e.errorID);
}
