// Division of ints gives a Number; assignment to int truncates.
var a: int = 7;
var b: int = 2;
print(a / b, int(a / b), a % b, -a % b, Math.floor(-a / b));
var q: int = a / b;
print(q);
var u: uint = 7;
print(u / 2, u - 8);
var n: Number = a;
print(n / 0, -n / 0, a * 0.5);
