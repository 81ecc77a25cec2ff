// An int product with an int added or taken away, read only as an int
// ((a * b + c) & m, (a * b - c) | 0, int(a * b + c)): small and negative
// operands, products and sums around 2^53 where the Number rounds, and
// the largest ints.
function masked(a: int, b: int, c: int): int { return (a * b + c) & 65535; }
function wrapped(a: int, b: int, c: int): int { return (a * b - c) | 0; }
function converted(a: int, b: int, c: int): int { return int(a * b + c); }
function shifted(a: int, b: int, c: int): int { return (a * b + c) >> 3; }
var cases: Array = [[3, 31, 7], [-3, 31, 7], [65535, 31, -100], [94906265, 94906267, 0], [94906265, 94906267, 1],
                    [94906265, 94906267, -2147483648], [94906267, 94906265, 2147483647], [-94906266, 94906266, -1],
                    [2147483647, 2147483647, 2147483647], [-2147483648, -2147483648, -2147483648],
                    [-2147483648, 2147483647, 5], [0, 0, -1], [1, -1, 0]];
for each (var c: Array in cases)
    print(c[0], c[1], c[2], masked(c[0], c[1], c[2]), wrapped(c[0], c[1], c[2]), converted(c[0], c[1], c[2]),
          shifted(c[0], c[1], c[2]));
var s: int = 1;
for (var i: int = 0; i < 100000; i++) s = (s * 31 + i) & 65535;
print(s);
