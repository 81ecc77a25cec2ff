// The order of field initialisers, constructor bodies and super calls,
// explicit and implicit.
var trail: Array = [];
class A {
    public var a: int = 1;
    public function A(tag: String) { trail.push("A " + tag + " a=" + a); }
}
class B extends A {
    public var b: int = 2;
    public function B() {
        trail.push("B before super b=" + b);
        super("from B");
        trail.push("B after super a=" + a);
    }
}
class C extends B {
    public function C() { trail.push("C"); }
}
new C();
print(trail.join("\n"));
