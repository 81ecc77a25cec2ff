// String building: small strings concatenated, collected and joined.
const parts = [];
let total = 0;
for (let round = 0; round < 10; round++) {
  parts.length = 0;
  for (let i = 0; i < 20000; i++) {
    const piece = "item" + i + ":" + (i % 7) + ";";
    parts.push(piece);
  }
  const text = parts.join("");
  total += text.length;
}
console.log(total);
