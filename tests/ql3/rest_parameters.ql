// Rest parameters: none, some, after fixed parameters.
function sum(...values): Number {
    var t: Number = 0;
    for (var i: int = 0; i < values.length; i++) t += values[i];
    return t;
}
print(sum(), sum(1), sum(1, 2, 3.5));
function tagged(tag: String, ...rest): String { return tag + ":" + rest.length + ":" + rest.join("|"); }
print(tagged("a"), tagged("b", 1, "two", true));
function isArray(...rest): Boolean { return rest is Array; }
print(isArray());
var f: Function = sum;
print(f(4, 5, 6));
// Reads of the values by index and length, before and after their Array is
// made: past the end (and by a negative index) the Array's prototype is
// asked; once the Array has gone to other code, what that code changed is
// what is read.
function at(k: int, ...values): String { return values.length + ":" + values[k] + ":" + values[k + 1]; }
print(at(0, "x", "y"), at(1, "x", "y"), at(-1, "x"), at(5));
Array.prototype[2] = "proto";
print(at(1, "x", "y"), at(2));
delete Array.prototype[2];
function appendTo(a: Array): void { a.push("added"); a[0] = "changed"; }
function handedOn(...values): String {
    var before: uint = values.length;
    var first: * = values[0];
    appendTo(values);
    var u: uint = 0;
    return before + " " + first + " " + values.length + " " + values[u] + " " + values[before];
}
print(handedOn("a"), handedOn());
function grows(...values): String {
    var seen: String = "";
    for (var i: uint = 0; i < values.length; i++) {
        seen += values[i];
        if (values.length < 4) values.push(i);
    }
    return seen;
}
print(grows("g"));
class Reader {
    public function read(...values): Number {
        var t: Number = 0;
        for (var i: uint = 0; i < values.length; i++) t += values[i];
        return t;
    }
}
var reader: Reader = new Reader();
var readFn: Function = reader.read;
print(reader.read(1, 2, 3), readFn(4, 5), readFn.apply(null, [6, 7, 8]), reader.read());
// Natives that take the values themselves, from compiled code and through
// Function values.
var va: Array = [1];
print(va.push(2, 3), va.unshift(0), va.join(","), Math.max(3, 9, 4, 11, 2), Math.min(3, 9, -4));
var pushFn: Function = va.push;
print(pushFn.call(va, 4), Array.prototype.push.apply(va, [5, 6]), va.join(","));
var vi: Vector.<int> = new Vector.<int>();
print(vi.push(1, 2, 3), vi.unshift(-1), vi.join(","), String.fromCharCode(72, 105, 33));
var like: Object = {length: 1, 0: "z"};
print(Array.prototype.push.call(like, "p", "q"), like.length, like[2]);
