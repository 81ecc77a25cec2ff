// To Boolean, and coercions on assignment to typed variables.
print(Boolean(0), Boolean(1), Boolean(""), Boolean("0"), Boolean(null), Boolean(undefined), Boolean(NaN), Boolean({}));
var b: Boolean = 5;
print(b);
var s: String = null;
print(s == null, s);
var text: * = "33";
var i: int = text;
print(i + 1);
var n: Number = text;
print(n * 2);
var o: * = 7;
var t: String = o;
print(t + "!");
if ("") print("empty is true"); else print("empty is false");
if ([]) print("array is true");
