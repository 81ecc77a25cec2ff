// Vector applied to each kind of element type: the builtin int, uint,
// Number and untyped classes, classes made for String, a script class and
// Object, and a vector of vectors; one line per type with its class name and
// a few operations, then the errors of typed vectors.
import qvmplus.getQualifiedClassName;
import qvmplus.describeType;
import qvmplus.VANTEL10_FLAGS;

class Item {
    public var n: int;
    public function Item(n: int = 0) {
        this.n = n;
    }
}

var vi: Vector.<int> = new Vector.<int>();
vi.push(3, 1, 2);
print(getQualifiedClassName(vi), vi.sort(function (a: int, b: int): Number { return a - b; }), vi is Vector.<int>);
var vu: Vector.<uint> = new Vector.<uint>(2);
vu[1] = -1;
print(getQualifiedClassName(vu), vu, vu is Vector.<uint>);
var vn: Vector.<Number> = Vector.<Number>([1.5, 2]);
print(getQualifiedClassName(vn), vn.indexOf(2), vn is Vector.<Number>);
var va: Vector.<*> = new Vector.<*>();
va.push("x", 1, undefined);
print(getQualifiedClassName(va), va.join("-"), va is Vector.<*>);
var vs: Vector.<String> = new Vector.<String>();
vs.push(null, "b", 3);
print(getQualifiedClassName(vs), vs, vs[2] is String, vs is Vector.<String>);
var vc: Vector.<Item> = new Vector.<Item>();
vc.push(new Item(4));
print(getQualifiedClassName(vc), vc[0].n, vc is Vector.<Item>, vc is Vector.<Object>);
var vo: Vector.<Object> = new Vector.<Object>();
vo.push(undefined);
print(getQualifiedClassName(vo), vo[0], vo is Vector.<Object>, Vector.<Object> == Vector.<*>);
var vv: Vector.<Vector.<int>> = new Vector.<Vector.<int>>();
vv.push(vi);
print(getQualifiedClassName(vv), vv[0][2], vv[0] is Vector.<int>, vv is Vector.<Vector.<int>>);
print("same class twice", Vector.<Item> == Vector.<Item>, Vector.<int> == Vector.<uint>);

// A typed parameter and result of a vector of a script class.
function firstOf(v: Vector.<Item>): Item {
    return v.length > 0 ? v[0] : null;
}
print("typed parameter", firstOf(vc).n, firstOf(new Vector.<Item>()));

try {
    vc.push("no");
} catch (e: TypeError) {
    print("push of a String onto Vector.<Item>", e.errorID);
}
try {
    print(vi[7]);
} catch (e: RangeError) {
    print("read past the length", e.errorID);
}
var fixed: Vector.<int> = new Vector.<int>(1, true);
try {
    fixed.push(1);
} catch (e: RangeError) {
    print("push onto a fixed vector", e.errorID);
}
try {
    var wrong: Vector.<Item> = Vector.<Item>(vs);
} catch (e: TypeError) {
    print("conversion of Strings to Vector.<Item>", e.errorID);
}

// The builtin vector classes go by the names type application gives them:
// the class objects, their type descriptions and the coercion error's text.
print(getQualifiedClassName(Vector.<int>), getQualifiedClassName(Vector.<*>), describeType(vn, VANTEL10_FLAGS).@name,
      describeType(Vector.<uint>, VANTEL10_FLAGS).factory.@type);
try {
    var notInts: Object = vu;
    var ints: Vector.<int> = notInts;
    print("coerced", ints);
} catch (e: TypeError) {
    print(e.message.replace(/@[0-9a-f]+/, "@address"));
}
