// String building by +=: texts of two thousand small pieces (a number and
// a few characters each) grown one piece at a time, then read once.
let total = 0;
let check = 0;
for (let round = 0; round < 300; round++) {
    let text = "";
    for (let i = 0; i < 2000; i++) {
        text += "<" + (i % 97) + ">";
        if ((i & 15) == 0) text += "\n";
    }
    total += text.length;
    check = (check + text.charCodeAt(text.length - 2 - (round % 3))) % 65536;
}
console.log(total, check);
