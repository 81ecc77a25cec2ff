// String's pattern methods with a text pattern and with a RegExp, split's
// limit, fromCharCode and the prototype functions' receivers.
function outcome(f: Function): String {
    try {
        return String(f());
    } catch (e: Error) {
        return e.name + " " + e.errorID + ": " + e.message;
    }
    return "";
}
function show(a: Array): String {
    return a == null ? "null" : a.length + " [" + a.join("|") + "]";
}

// split: no limit, undefined and null mean 4294967295; others are ToUint32.
var csv: String = "a,b,c";
print("split default:", show(csv.split(",")), show(csv.split(",", undefined)), show(csv.split(",", null)));
print("split limits:", show(csv.split(",", 2)), show(csv.split(",", 0)), show(csv.split(",", -1)), show(csv.split(",", 4294967297)));
print("split on the prototype:", show(String.prototype.split.call(csv, ",", null)), show(String.prototype.split.call(12321, 2)));

// The same calls with a text pattern and with a RegExp. The first text
// pattern comes before any RegExp exists: it makes the class.
var s: String = "a.b.c";
print("match text:", show(s.match(".")), s.match(".").index, show("x1y22".match("\\d+")));
print("match RegExp:", show(s.match(/\./)), show(s.match(/\./g)), show(s.match(/z/)), show("x1y22".match(/\d+/g)));
print("search:", s.search("."), s.search(/\./), s.search("z"), s.search(/B/i));
print("replace text:", s.replace(".", "-"), s.replace("z", "-"), s.replace(".", "$&"), s.replace("b", function (m: *, i: *, t: *): * { return "<" + m + i + t + ">"; }));
print("replace RegExp:", s.replace(/\./, "-"), s.replace(/\./g, "-"), s.replace(/(\w)\.(\w)/, "$2.$1"), s.replace(/b/, "[$`|$'|$&|$$]"));
print("replace function:", "x1y2".replace(/(\d)/g, function (m: *, d: *, i: *, t: *): * { return "<" + d + "@" + i + ">"; }));
print("split text:", show(s.split(".")), show("a1b22c".split("2")), show("abc".split("")), show("abc".split("", 2)));
print("split RegExp:", show("a1b22c".split(/\d+/)), show("a1b22c".split(/(\d)+/)), show("a1b2c".split(/(\d)/, 2)), show("abc".split(/b/)));
print("pattern from undefined and null:", show("undefined".match(undefined)), "a null".search(null), "a null b".replace(null, "N"));
print("bad text pattern:", outcome(function (): * { return "x".match("("); }));
print("a RegExp's own state:", outcome(function (): * {
    var r: RegExp = /o/g;
    r.lastIndex = 2;
    var m: Array = "foo".match(r);
    return show(m) + " lastIndex " + r.lastIndex + " search " + "foo".search(r) + " " + r.lastIndex;
}));

// fromCharCode: the static closure, the low 16 bits of each argument.
print("fromCharCode:", "[" + String.fromCharCode() + "]", String.fromCharCode(72, 105), String.fromCharCode(65601), String.fromCharCode(65601).length, String.fromCharCode("66"));

// The prototype functions convert their receivers; toString and valueOf
// accept only Strings and the prototype itself.
print("converted receivers:", String.prototype.indexOf.call(12345, 3), String.prototype.charAt.call(true, 1), "a".concat(null, 1, undefined));
print("toString:", "[" + String.prototype.toString.call(String.prototype) + "]", String.prototype.valueOf.call("v"), outcome(function (): * { return String.prototype.toString.call(5); }));
print("valueOf:", outcome(function (): * { return String.prototype.valueOf.call({}); }));
print("shared case functions:", String.prototype.toLowerCase === String.prototype.toLocaleLowerCase, String.prototype.toUpperCase === String.prototype.toLocaleUpperCase, "MiX".toLocaleLowerCase(), "MiX".toLocaleUpperCase());
var names: Array = [];
for (var k: * in String.prototype) names.push(k);
print("enumerable on the prototype:", names.length, String.length);
