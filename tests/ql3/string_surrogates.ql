// Escapes of surrogate code units keep the unit: strings are sequences of
// 16-bit units, and a lone surrogate is one of them.
function units(s: String): String {
    var out: Array = [];
    for (var i: int = 0; i < s.length; i++) out.push(s.charCodeAt(i).toString(16));
    return s.length + ":" + out.join(" ");
}
print(units("\uD83D"));
print("\uD83D".charCodeAt(0));
print("\uD83D\uDE00".charAt(0) == "\uD83D", "\uD83D\uDE00".charAt(1) == "\uDE00");

// The cases: a pair, a lone high, a lone low, a reversed pair, two highs,
// a high before an ordinary character, the braced form, an astral escape.
print(units("\uD83D\uDE00"));
print(units("\uDE00"));
print(units("\uDE00\uD83D"));
print(units("\uD83D\uD83D"));
print(units("\uD83Dx"));
print(units("a\uDBFF"));
print(units("\u{D83D}"));
print(units("\u{1F600}"));
print(units("\uDFFF\uD800"));

// Halves joined at run time make the same string as the pair.
var high: String = "\uD83D";
var low: String = "\uDE00";
print(high + low == "\uD83D\uDE00", (high + low).length, high + low == "\u{1F600}");
print(String.fromCharCode(0xD83D) == high, String.fromCharCode(0xD83D, 0xDE00) == "\uD83D\uDE00");
print(("x" + high + "y").indexOf(high), "\uD83D\uDE00".indexOf(low), "\uD83D\uDE00".split(low).length);

// A lone surrogate as a property name and in a comparison.
var o: Object = {};
o[high] = "high";
o[low] = "low";
print(o["\uD83D"], o["\uDE00"], high < low, low > "\uFFFD");
