// One interface call site reaching several classes; as with interfaces.
interface IVisitor {
    function visit(n: int): int;
}
class Doubler implements IVisitor {
    public function visit(n: int): int { return n * 2; }
}
class Squarer implements IVisitor {
    public function visit(n: int): int { return n * n; }
}
var vs: Array = [new Doubler(), new Squarer()];
var total: int = 0;
for (var i: int = 0; i < vs.length; i++) {
    var v: IVisitor = vs[i];
    for (var n: int = 1; n <= 3; n++) total += v.visit(n);
}
print(total);
var x: Object = new Doubler();
print(x as IVisitor != null, (x as IVisitor).visit(21));
print(("str" as IVisitor) == null);
