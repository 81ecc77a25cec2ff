// Number arithmetic and its printed forms.
print(0.1 + 0.2, 1 / 3, 2 / 0, -2 / 0, 0 / 0);
print(7 % 3, -7 % 3, 7.5 % 2, 5 % -3);
print(Math.floor(-2.5), Math.round(2.5), Math.round(-2.5), Math.abs(-3));
print(1e21, 1e-7, 123456789012345680000, 0.000001);
var d: Number = 10;
d /= 4;
print(d);
var x: Number = 1.5;
x *= 2;
x -= 0.25;
print(x, -x, x + 1e-10 > x);
