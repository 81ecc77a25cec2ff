// Array lengths at the uint edge, 4294967295. push keeps the length there
// (what goes past the last index is the plain property "4294967295");
// unshift and splice, which would move elements past it, raise RangeError
// 1005 and change nothing; length can be set to the edge and back.
function outcome(f: Function): String {
    try {
        return String(f());
    } catch (e: Error) {
        return e.name + " " + e.errorID;
    }
    return "";
}
function show(label: String, a: Array, result: String): void {
    print(label, result, a.length, a[4294967295]);
}
var a: Array = new Array(4294967295);
show("push", a, outcome(function (): * { return a.push(1); }));
var b: Array = new Array(4294967294);
show("push two", b, outcome(function (): * { return b.push("p", "q"); }));
print("last two", b[4294967293], b[4294967294], b[4294967295]);
var c: Array = new Array(4294967295);
show("unshift", c, outcome(function (): * { return c.unshift(7); }));
print("first", c[0]);
var e: Array = new Array(4294967295);
show("splice insert", e, outcome(function (): * { return e.splice(4294967295, 0, "s").length; }));
show("splice remove", e, outcome(function (): * { return e.splice(4294967294, 1).length; }));
var d: Array = [];
d.length = 4294967295;
show("length set", d, String(d.length));
d[4294967295] = "named";
show("index write", d, String(d.length));
d.length = 2;
show("length back", d, String(d.length));
var o: Object = {length: 4294967295};
show("generic push", [], outcome(function (): * { return Array.prototype.push.call(o, "g"); }));
print("generic length", o.length, o[4294967295]);
// concat: a result longer than an array may be is refused before anything
// is made.
var f: Array = new Array(4294967295);
print("concat", outcome(function (): * { return f.concat([1]).length; }));
