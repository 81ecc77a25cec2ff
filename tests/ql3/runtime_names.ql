// Values used as property names at run time: null and undefined name the
// properties "null" and "undefined", other values their text.
var n: Object = {};
n[null] = "nil";
n[undefined] = "undef";
print(n[null], n["null"], n[undefined], n["undefined"]);
print(null in n, undefined in n, "null" in n);
print(delete n[null], "null" in n, n[null]);

// Names held in typed and untyped variables.
var nothing: * = undefined;
var none: Object = null;
var noText: String = null;
var m: Object = {};
m[nothing] = 1;
m[none] = 2;
m[noText] += 10;
print(m.undefined, m["null"]);

// Booleans and numbers.
var t: Object = {};
t[true] = "yes";
t[false] = "no";
t[1.5] = "one and a half";
t[-1] = "minus one";
t[2] = "two";
t[1e21] = "big";
t[NaN] = "not a number";
print(t["true"], t[false], t["1.5"], t[-1], t["2"], t["1e+21"], t.NaN);

// Objects: their toString gives the name.
class Key {
    private var id: String;
    public function Key(id: String) { this.id = id; }
    public function toString(): String { return "key-" + id; }
}
var k: Key = new Key("a");
var keyed: Object = {};
keyed[k] = "by key";
keyed[new Key("b")] = "by another";
print(keyed["key-a"], keyed[new Key("a")], keyed["key-b"], k in keyed);
var plain: Object = {};
keyed[plain] = "object";
print(keyed["[object Object]"]);

// On an Array and on class instances.
var a: Array = [];
a[null] = "array null";
a[undefined] = "array undefined";
print(a.length, a["null"], a.undefined);
dynamic class Bag {}
var bag: Bag = new Bag();
bag[null] = 1;
bag[undefined] = 2;
print(bag["null"] + bag["undefined"]);

// A call through a null name calls the function stored under "null".
var calls: Object = {};
calls["null"] = function (): String { return "called null"; };
print(calls[null]());
