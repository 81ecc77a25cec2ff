// String methods and comparisons.
var s: String = "Hello, World";
print(s.length, s.charAt(4), s.charCodeAt(0), s.indexOf("o"), s.lastIndexOf("o"), s.indexOf("z"));
print(s.substring(0, 5), s.substr(7, 3), s.slice(-5), s.toUpperCase(), s.toLowerCase());
print(s.split(", ").length, s.split(", ")[1], "a,b,,c".split(","));
print("abc" < "abd", "B" < "a", "10" < "9", 10 < 9);
var t: String = "";
for (var i: int = 0; i < 5; i++) t += String.fromCharCode(65 + i);
print(t);
print("x".concat("y", 1), "  pad ".length, "ab" + null + undefined);
