// Loops over typed vectors' elements in functions that do nothing else
// (their element accesses keep the vector's storage and length in locals):
// vectors that grow under such a loop, stores and reads past the end
// (1125) and through null (1009), negative and fractional indexes, one
// access site meeting two vectors in turn, uint and Number vectors, a loop
// whose callee changes the vector's length, one vector under two names
// and vectors reached through locals set before the loop or in it.
function sieve(n: int, flags: Vector.<int>): int {
    for (var i: int = 0; i <= n; i++) flags[i] = 1;
    flags[0] = 0;
    flags[1] = 0;
    var count: int = 0;
    for (var p: int = 2; p <= n; p++) {
        if (flags[p] != 0) {
            count++;
            for (var m: int = p * 2; m <= n; m += p) flags[m] = 0;
        }
    }
    return count;
}
// Every store one past the end grows the vector (a new storage now and
// then); the read after it must see the grown vector.
function grow(v: Vector.<int>, n: int): int {
    var sum: int = 0;
    for (var i: int = 0; i < n; i++) {
        v[i] = i * 3;
        sum += v[i];
    }
    return sum;
}
// Element 0 counts the steps while the vector grows (and moves) under it.
function growAndCount(v: Vector.<int>, n: int): int {
    for (var i: int = 1; i < n; i++) {
        v[i] = i;
        v[0] = v[0] + 1;
    }
    return v[0];
}
function storeTo(v: Vector.<int>, n: int): int {
    var i: int = 0;
    for (; i < n; i++) v[i] = i + 100;
    return i;
}
function readTo(v: Vector.<uint>, n: int): uint {
    var sum: uint = 0;
    for (var i: int = 0; i < n; i++) sum += v[i];
    return sum;
}
function storeNegative(v: Vector.<int>, from: int): void {
    for (var i: int = from; i < 3; i++) v[i] = 7;
}
function readAt(v: Vector.<Number>, d: Number): Number {
    var x: Number = 0;
    for (var k: int = 0; k < 2; k++) x += v[d];
    return x;
}
// One site, two vectors: the even steps store into a, the odd ones into b.
function interleave(a: Vector.<int>, b: Vector.<int>, n: int, v: Vector.<int> = null): void {
    for (var i: int = 0; i < n; i++) {
        v = (i & 1) == 0 ? a : b;
        v[i >> 1] = i;
    }
}
function scale(v: Vector.<Number>, f: Number): Number {
    var s: Number = 0;
    for (var i: uint = 0; i < 4; i++) {
        v[i] = v[i] * f;
        s += v[i];
    }
    return s;
}
var pushes: int = 0;
function pushOne(v: Vector.<int>): void {
    v.push(pushes++);
}
// The callee changes the length: each read goes by the current one.
function withCalls(v: Vector.<int>): int {
    var sum: int = 0;
    for (var i: int = 0; i < v.length && i < 40; i++) {
        sum += v[i];
        if (i % 4 == 0) pushOne(v);
    }
    return sum;
}
// One vector as both arguments: the stores through b grow it (moving its
// elements now and then), the reads through a must see where they went.
function twoNames(a: Vector.<int>, b: Vector.<int>, n: int): int {
    var sum: int = 0;
    for (var i: int = 2; i < n; i++) {
        b[i] = i;
        b[0] = i;
        sum += a[0];
    }
    return sum;
}
// A local set before the loop, growing under it; null raises at the access.
function viaLocal(v: Vector.<int>, n: int): int {
    var w: Vector.<int> = v;
    var s: int = 0;
    for (var i: int = 0; i < n; i++) {
        w[i] = i;
        s += w[i];
    }
    return s;
}
// The argument replaced before the loop: the loop reads the other vector.
function rebind(v: Vector.<int>, u: Vector.<int>, n: int): int {
    v = u;
    var s: int = 0;
    for (var i: int = 0; i < n; i++) s += v[i];
    return s;
}
// The argument replaced inside the loop: the later stores go to u.
function retarget(v: Vector.<int>, u: Vector.<int>, n: int): void {
    for (var i: int = 0; i < n; i++) {
        v[i] = i + 1;
        if (i == 1) v = u;
    }
}

var flags: Vector.<int> = new Vector.<int>(1001);
print("primes", sieve(1000, flags), sieve(1000, flags), flags.length);
var grown: Vector.<int> = new Vector.<int>();
print("grown", grow(grown, 300), grown.length, grown[0], grown[299]);
var counted: Vector.<int> = new <int>[0];
print("counted", growAndCount(counted, 2000), counted[0], counted.length, counted[1999]);
var fixed: Vector.<int> = new Vector.<int>(5, true);
try { storeTo(fixed, 9); } catch (e: RangeError) { print("fixed store", e.errorID, e.message); }
print("kept", fixed.join(","));
var open: Vector.<int> = new Vector.<int>(2);
try { storeTo(open, 9); } catch (e: RangeError) { print("open store", e.errorID); }
print("open", open.length, open.join(","));
var sparse: Vector.<uint> = new <uint>[1, 2, 4294967295];
print("uint sum", readTo(sparse, 3));
try { readTo(sparse, 4); } catch (e: RangeError) { print("read past", e.errorID, e.message); }
try { readTo(null, 1); } catch (e: TypeError) { print("null read", e.errorID); }
try { storeTo(null, 1); } catch (e: TypeError) { print("null store", e.errorID); }
var neg: Vector.<int> = new <int>[0, 0, 0];
try { storeNegative(neg, -1); } catch (e: RangeError) { print("negative", e.errorID, e.message); }
storeNegative(neg, 0);
print("neg", neg.join(","));
// A vector parameter with an exit before any element access: the entry
// runs that exit without linking a call frame.
function sumOrNone(v: Vector.<int>, n: int): int {
    if (n < 1) return -1;
    var s: int = 0;
    for (var i: int = 0; i < n; i++) s += v[i];
    return s;
}
var nums: Vector.<Number> = new <Number>[1.5, -0, NaN, 4];
print("index 1", readAt(nums, 1), "index 0", readAt(nums, 0));
try { readAt(nums, 0.5); } catch (e: Error) { print("fraction", e.errorID); }
try { readAt(nums, 4); } catch (e: RangeError) { print("past", e.errorID); }
var a: Vector.<int> = new Vector.<int>(4);
var b: Vector.<int> = new Vector.<int>(4);
interleave(a, b, 8);
print("a", a.join(","), "b", b.join(","));
interleave(a, b, 10);
print("grown a", a.join(","), "b", b.join(","));
var small: Vector.<int> = new Vector.<int>(2, true);
var large: Vector.<int> = new Vector.<int>(9, true);
try { interleave(large, small, 9); } catch (e: RangeError) { print("short b", e.errorID, large.join(","), small.join(",")); }
var ns: Vector.<Number> = new <Number>[1, 2, 3, -0.5];
print("scale", scale(ns, 2), ns.join(","), scale(ns, NaN));
var calls: Vector.<int> = new <int>[5, 6];
print("calls", withCalls(calls), calls.length, calls.join(","));
var same: Vector.<int> = new <int>[0, 0];
print("two names", twoNames(same, same, 500), same.length, same[0], same[499]);
var local: Vector.<int> = new Vector.<int>(3);
print("local", viaLocal(local, 200), local.length, local[199]);
try { viaLocal(null, 1); } catch (e: TypeError) { print("null local", e.errorID); }
var other: Vector.<int> = new <int>[10, 20, 30];
print("rebind", rebind(local, other, 3));
try { rebind(local, null, 1); } catch (e: TypeError) { print("rebind null", e.errorID); }
try { rebind(local, other, 4); } catch (e: RangeError) { print("rebind past", e.errorID); }
var first: Vector.<int> = new Vector.<int>(4);
var second: Vector.<int> = new Vector.<int>(4);
retarget(first, second, 4);
print("retarget", first.join(","), second.join(","));
print("sum or none", sumOrNone(other, 0), sumOrNone(other, 3));
try { sumOrNone(null, 1); } catch (e: TypeError) { print("sum of null", e.errorID); }
print("none of null", sumOrNone(null, 0));
