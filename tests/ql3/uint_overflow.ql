// uint values wrap on assignment; uint and int conversions of large values.
var u: uint = 0;
u--;
print(u);
var v: uint = 4294967295;
v++;
print(v);
var w: uint = 1 << 31;
print(w);
var neg: uint = -5;
print(neg);
var big: uint = 4294967296 + 7;
print(big);
print(uint(-1) + 1);
var r: uint = 3000000000;
print(r, r is int, r is uint);
print(int(r));
print(0xFFFFFFFF >>> 0, -1 >>> 0, -1 >> 28, -16 >>> 28);
