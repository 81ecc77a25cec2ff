// Property reads and writes whose sites have kept what they found for plain
// objects and Arrays, then met by a null or undefined receiver: the
// receiver's TypeError (1009 for null, 1010 for undefined) comes as it did
// before the sites were warm, for names fixed and computed, names of digits,
// typed and untyped receivers and Array elements; and a warm site still
// answers for the objects after the error.
function readComputed(o: *, n: *): * { return o[n]; }
function writeComputed(o: *, n: *, v: *): void { o[n] = v; }
function readTyped(o: Object, n: *): * { return o[n]; }
function writeTyped(o: Object, n: *, v: *): void { o[n] = v; }
function readFixed(o: *): * { return o.alpha; }
function writeFixed(o: *, v: *): void { o.alpha = v; }
function readElement(a: Array, i: int): * { return a[i]; }
function writeElement(a: Array, i: int, v: *): void { a[i] = v; }
function readUintElement(a: Array, i: uint): * { return a[i]; }

var plain: Object = {alpha: 1, beta: 2};
var other: Object = {alpha: 3, beta: 4};
var list: Array = [10, 20, 30];
var receivers: Array = [null, undefined];

function attempt(what: String, f: Function): void {
    try {
        print(what, f());
    } catch (e: TypeError) {
        print(what, "TypeError", e.errorID);
    }
}

for (var k: int = 0; k < 3; k++) {
    writeComputed(plain, "beta", readComputed(plain, "beta") + readComputed(other, "alpha"));
    writeTyped(other, "beta", readTyped(other, "beta") + 1);
    writeFixed(plain, readFixed(plain) + readFixed(other));
    writeElement(list, 1, readElement(list, 1) + readUintElement(list, 2));
}
print(plain.alpha, plain.beta, other.alpha, other.beta, list);

for each (var r: * in receivers) {
    print("receiver", r);
    attempt("computed read", function (): * { return readComputed(r, "alpha"); });
    attempt("computed read of digits", function (): * { return readComputed(r, 1); });
    attempt("computed write", function (): * { writeComputed(r, "alpha", 5); return "written"; });
    attempt("computed write of digits", function (): * { writeComputed(r, 1, 5); return "written"; });
    attempt("fixed read", function (): * { return readFixed(r); });
    attempt("fixed write", function (): * { writeFixed(r, 5); return "written"; });
}
attempt("typed read", function (): * { return readTyped(null, "alpha"); });
attempt("typed write", function (): * { writeTyped(null, "alpha", 5); return "written"; });
attempt("element read", function (): * { return readElement(null, 0); });
attempt("uint element read", function (): * { return readUintElement(null, 0); });
attempt("element write", function (): * { writeElement(null, 0, 5); return "written"; });

// The same sites once more with the objects: their answers stand.
print(readComputed(plain, "beta"), readTyped(other, "beta"), readFixed(plain), readElement(list, 1));

// At script level: the receivers read from script variables.
var o: * = plain;
var n: * = "beta";
var sum: * = 0;
for (var i: int = 0; i < 4; i++) {
    o = (i & 1) ? other : plain;
    o[n] = o[n] + o.alpha;
    sum = sum + o[n] + list[i & 1];
}
print(sum, plain.beta, other.beta);
o = null;
try {
    o[n] = 1;
} catch (e: TypeError) {
    print("script-level computed write", e.errorID);
}
try {
    print(o.alpha);
} catch (e: TypeError) {
    print("script-level fixed read", e.errorID);
}
