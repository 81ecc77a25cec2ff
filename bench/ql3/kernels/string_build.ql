// String building by +=: texts of two thousand small pieces (a number and
// a few characters each) grown one piece at a time, then read once.
var total: int = 0;
var check: int = 0;
for (var round: int = 0; round < 300; round++) {
    var text: String = "";
    for (var i: int = 0; i < 2000; i++) {
        text += "<" + (i % 97) + ">";
        if ((i & 15) == 0) text += "\n";
    }
    total += text.length;
    check = (check + text.charCodeAt(text.length - 2 - (round % 3))) % 65536;
}
print(total, check);
