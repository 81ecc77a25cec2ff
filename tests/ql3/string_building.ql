// Building strings in loops; escapes in literals.
var parts: Array = [];
for (var i: int = 0; i < 5; i++) parts.push(i * i);
print(parts.join(", "));
var s: String = "";
for (var j: int = 0; j < 3; j++) s += "[" + j + "]";
print(s, s.length);
print("tab\there", "quote\"s", 'single\'s', "back\\slash", "\x41\u0042");
print("line1\nline2");
