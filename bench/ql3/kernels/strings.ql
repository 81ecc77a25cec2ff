// String building: small strings concatenated, collected and joined.
var parts: Array = [];
var total: int = 0;
for (var round: int = 0; round < 10; round++) {
    parts.length = 0;
    for (var i: int = 0; i < 20000; i++) {
        var piece: String = "item" + i + ":" + (i % 7) + ";";
        parts.push(piece);
    }
    var text: String = parts.join("");
    total += text.length;
}
print(total);
