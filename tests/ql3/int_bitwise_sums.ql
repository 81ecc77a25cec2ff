// Sums, differences and products of ints read by a bitwise operator, right
// after them or after one more int operand: past 2^31, past 2^53 for
// products, negative, and through each operator.
function mix(a: int, b: int, m: int): Array {
    var out: Array = [];
    out.push((a + b) & 65535, (a - b) | 0, (a + b) ^ m, (a + b) << 3, (a - b) >> 1, (a + b) >>> 0);
    out.push((a + b) & m, m & (a + b), (a * b) & 65535, (a * b) | 0, (a * m) >>> 4);
    return out;
}
var big: int = 2147483647;
var low: int = -2147483648;
print(mix(big, big, 255).join(" "));
print(mix(low, big, -1).join(" "));
print(mix(low, low, 1023).join(" "));
print(mix(123456789, 987654321, 4095).join(" "));
print(mix(-5, 3, 7).join(" "));
var h: int = 0;
for (var i: int = 0; i < 1000; i++) h = (h * 31 + i) & 16777215;
print(h);
