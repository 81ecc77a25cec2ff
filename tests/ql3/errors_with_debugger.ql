// With a debugger attached: error texts in full, their placeholders filled
// from throwError's rest values; the receiver checks of the primitive
// classes' prototype functions; radix and precision out of range.
function caught(f: Function): String {
    try {
        f();
    } catch (e: Error) {
        return e.name + " " + e.errorID + ": " + e.message;
    }
    return "nothing thrown";
}

// 9001 and 9002 are the host's own numbers (errors_with_debugger.host).
print(caught(function (): void { Error.throwError(Error, 9001, "a"); }));
print(caught(function (): void { Error.throwError(Error, 9001, undefined, "b", "c"); }));
print(caught(function (): void { Error.throwError(Error, 9001); }));
print(caught(function (): void { Error.throwError(Error, 9002, 1, 2, 3, 4, 5, 6, 7); }));
print(caught(function (): void { Error.throwError(Error, 9002, "$1", "%2"); }));
print(caught(function (): void { Error.throwError(RangeError, 2006, "a"); }));
print(caught(function (): void { Error.throwError(TypeError, 1034, null, [1, 2]); }));

// Guarded prototype functions on a receiver of another type.
var P: Array = [
    ["Boolean.prototype.toString", Boolean.prototype.toString, 1],
    ["Boolean.prototype.valueOf", Boolean.prototype.valueOf, "true"],
    ["Number.prototype.toString", Number.prototype.toString, "12"],
    ["Number.prototype.toLocaleString", Number.prototype.toLocaleString, true],
    ["Number.prototype.valueOf", Number.prototype.valueOf, {}],
    ["int.prototype.toString", int.prototype.toString, 1.5],
    ["int.prototype.valueOf", int.prototype.valueOf, 3000000000],
    ["uint.prototype.toString", uint.prototype.toString, -1.5],
    ["uint.prototype.valueOf", uint.prototype.valueOf, -1.5],
    ["uint.prototype.valueOf", uint.prototype.valueOf, 7],
];
for each (var row: Array in P) {
    var f: Function = row[1];
    var receiver: * = row[2];
    print(row[0], "on", typeof receiver, receiver, "->",
          caught(function (): void { print("  gives", f.call(receiver)); }));
}

// Radix: 2 to 36 (after ToInt32); NaN and the infinities whatever the radix.
var R: Array = [[255, 16], [255, 2], [255, 36], [255, 1], [255, 37], [255, undefined], [255, -2], [NaN, 99],
                [Infinity, 1], [-Infinity, 0], [255, "8"], [255, 4294967312]];
for each (var r: Array in R) {
    var x: Number = r[0];
    var radix: * = r[1];
    print("toString", x, radix, "->", caught(function (): void { print("  gives", x.toString(radix)); }));
}
var i255: int = 255;
var u255: uint = 255;
print("int radix", caught(function (): void { i255.toString(40); }));
print("uint radix", caught(function (): void { u255.toString(0); }));
print("prototype radix", caught(function (): void { Number.prototype.toString.call(255, 37); }));

// Precision: toFixed and toExponential 0 to 20, toPrecision 1 to 21.
var M: Array = ["toFixed", "toExponential", "toPrecision"];
var Q: Array = [-1, 0, 1, 20, 21, 22, 4294967296, "3"];
for each (var m: String in M)
    for each (var q: * in Q)
        print(m, q, "->", caught(function (): void { print("  gives", (12.345)[m](q)); }));
print("toPrecision()", caught(function (): void { (12.345).toPrecision(); }));
print("toPrecision(null)", (12.345).toPrecision(null), (12.345).toPrecision(undefined));
