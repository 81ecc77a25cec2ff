// for, while, do-while, an endless for left by break, several loop variables.
var s: int = 0;
for (var i: int = 1; i <= 100; i++) s += i;
print(s);
var n: int = 0;
while (n < 5) n += 2;
print(n);
var k: int = 10;
do {
    k--;
} while (k > 7);
print(k);
var d: int = 0;
do d++; while (false);
print(d);
for (;;) {
    if (++d > 3) break;
}
print(d);
var str: String = "";
for (var c: int = 0, e: int = 5; c < e; c++, e--) str += "(" + c + "," + e + ")";
print(str);
var odd: int = 0;
for (var m: int = 0; m < 10; m++) {
    if (m % 2 == 0) continue;
    odd += m;
}
print(odd);
