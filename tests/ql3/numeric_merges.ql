// Conditional values of two numeric types that meet and are made an int,
// a uint or a Number again: fractions, NaN, values past the int range and
// past the small-integer range, and negative zero on either side.
function asInt(c: Boolean, i: int, d: Number): int { return c ? i : d; }
function asUint(c: Boolean, i: int, d: Number): uint { return c ? i : d; }
function asNumber(c: Boolean, u: uint, d: Number): Number { return c ? u : d; }
function sumOrHalf(n: int): int { return n < 3 ? n * 1000000 : (n + 0.5) * 4294967296; }

var doubles: Array = [2.75, -2.75, NaN, 4294967301.5, -2147483649, 1e20, -0, 536870912, -536870913];
var line: Array = [];
for each (var d: Number in doubles) line.push(asInt(false, 1, d), asUint(false, 1, d));
print(line.join(" "));
print(asInt(true, -7, 0), asUint(true, -7, 0), asInt(true, 2147483647, 0), asUint(true, -2147483648, 0));
var n: Number = asNumber(false, 1, -0);
print(1 / n, 1 / asNumber(true, 0, -0), asNumber(true, 4294967295, 0), asNumber(false, 0, 1.25));
print(sumOrHalf(1), sumOrHalf(2), sumOrHalf(3), sumOrHalf(-600));
// Int sums and products at the merge: wrapped for an int or uint result,
// whole for a Number one.
function wrapInt(c: Boolean, a: int, b: int): int { return c ? a : a + b; }
function wrapProduct(c: Boolean, a: int, b: int): int { return c ? b : a * b; }
function wrapUint(c: Boolean, a: int, b: int): uint { return c ? a : a - b; }
function whole(c: Boolean, a: int, b: int): Number { return c ? a : a + b; }
var top: int = 2147483647;
print(wrapInt(false, top, 1), wrapInt(true, top, 1), wrapProduct(false, top, top), wrapProduct(false, 123456789, 987654321));
print(wrapUint(false, 0, 1), wrapUint(false, -top, 3), wrapUint(true, -1, 0), whole(false, top, 1), whole(false, -top, -top));
