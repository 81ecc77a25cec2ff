// Every field type's default value, and an initialised field.
class Defaults {
    public var i: int;
    public var u: uint;
    public var n: Number;
    public var b: Boolean;
    public var s: String;
    public var o: Object;
    public var a: *;
    public var k: int = 7;
    public const LABEL: String = "fixed";
}
var d: Defaults = new Defaults();
print(d.i, d.u, d.n, d.b, d.s, d.o, d.a, d.k, d.LABEL);
