// The % operator on Numbers and ints: whole operands, fractions, signs,
// zero divisors and values past 2^53.
var a: int = -4;
var b: int = 2;
var c: int = 4;
var big: Number = 9007199254740993;
var huge: Number = 1e300;
var z: Number = 0;
var nan: Number = NaN;
var f: Number = 5.5;
print(7 % 3, a % 3, 1 / (a % b), 1 / (c % b), f % b);
print(big % b, huge % 7, c % z, nan % b, c % nan, 12345678901 % 1000003);
