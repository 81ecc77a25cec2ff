// Late-bound reads, writes and calls whose sites keep the binding they found
// from one call of the function to the next: receivers of two classes, then
// a subclass, a plain Object whose names move in its table, a sealed
// object that lacks the name, a read-only property, and null.
class Left {
    public var x: int = 1;
    public function tag(): String { return "left"; }
}
class Right {
    private var _x: int = 20;
    public function get x(): int { return _x; }
    public function set x(v: int): void { _x = v * 10; }
    public function tag(): String { return "right"; }
}
class Lower extends Left {
    override public function tag(): String { return "lower"; }
}
class Bare {}
class Fixed {
    public function get x(): int { return 7; }
}
function read(o: *): * { return o.x; }
function write(o: *, v: *): void { o.x = v; }
function tag(o: *): * { return o.tag(); }
function attempt(what: String, f: Function): void {
    try {
        print(what, f());
    } catch (e: Error) {
        print(what, e.errorID);
    }
}

var left: Left = new Left();
var right: Right = new Right();
var lower: Lower = new Lower();
for (var i: int = 0; i < 3; i++) {
    write(left, i);
    write(right, i);
    write(lower, i + 100);
    print(read(left), read(right), read(lower), tag(left), tag(right), tag(lower));
}
// Plain objects: the same name at another slot, then removed and added back.
var a: Object = {x: 1};
var b: Object = {p: 1, q: 2, r: 3, x: 4};
for (var j: int = 0; j < 2; j++) {
    write(a, j + 10);
    print(read(a), read(b));
}
delete a.x;
print(read(a));
write(a, 5);
print(read(a), read(left));
attempt("sealed read", function (): * { return read(new Bare()); });
attempt("sealed write", function (): * { write(new Bare(), 1); return "written"; });
attempt("read-only", function (): * { write(new Fixed(), 1); return "written"; });
attempt("sealed call", function (): * { return tag(new Bare()); });
attempt("no method", function (): * { return tag({}); });
attempt("null read", function (): * { return read(null); });
attempt("null write", function (): * { write(null, 1); return "written"; });
attempt("null call", function (): * { return tag(null); });
attempt("undefined", function (): * { return read(undefined); });
// The sites still answer for the types they saw first.
print(read(left), read(right), read(lower), tag(right), read(b));
