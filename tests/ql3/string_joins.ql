// The + operator with a typed String on the left: a String, an int, a
// Number or a uint on the right, the String null or empty, the numbers at
// the edges of their texts; and a text grown by += in a loop.
var none: String = null;
var empty: String = "";
var word: String = "ab";
var texts: Array = [word, empty, none];
var ints: Array = [0, -1, 268435455, 268435456, -268435457, 2147483647, -2147483648];
var numbers: Array = [0.5, -0, NaN, Infinity, -Infinity, 1e21, 1e-7, 123456789012345680000, 3];
for each (var t: String in texts) {
    var row: Array = [];
    for each (var i: int in ints) row.push(t + i);
    for each (var n: Number in numbers) row.push(t + n);
    var u: uint = 4294967295;
    row.push(t + u, t + word, t + none, t + empty, t + true);
    print(row.join(" "));
    print(typeof (t + 1), typeof (t + none), t + 1 + 2, t + (1 + 2));
}
var grown: String = "";
for (var k: int = 0; k < 3000; k++) {
    grown += k % 10;
    if (k % 500 == 0) grown += "|";
}
var copy: String = grown;
grown += "end";
print(grown.length, copy.length, grown.substr(0, 24), grown.substr(-8), copy.substr(-5));
