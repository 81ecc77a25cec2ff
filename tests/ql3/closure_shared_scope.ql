// Two closures of one call share its variables.
function pair(): Array {
    var value: String = "start";
    var getter: Function = function (): String { return value; };
    var setter: Function = function (v: String): void { value = v; };
    return [getter, setter];
}
var p: Array = pair();
print(p[0]());
p[1]("changed");
print(p[0]());
var q: Array = pair();
print(q[0](), p[0]());
