// The legacy conversion kernels in Node.js: node conversions.js KERNEL
// COUNT ROUNDS prints the nanoseconds per conversion ("text": String(x) of
// doubles, "number": Number(s) of texts). The values are those of the C++
// kernels: x(i) = (i * 7919 % 100003) / 7.3 - 5000.
'use strict';
const [kernel, count, rounds] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const values = [];
for (let i = 0; i < count; ++i) values.push(((i * 7919) % 100003) / 7.3 - 5000);
const texts = values.map((x) => String(x));
let sink = 0;
function run() {
  for (let r = 0; r < rounds; ++r) {
    if (kernel === 'text')
      for (let i = 0; i < count; ++i) sink += String(values[i]).length;
    else
      for (let i = 0; i < count; ++i) sink += Number(texts[i]);
  }
}
run(); // warm up
const start = process.hrtime.bigint();
run();
const ns = Number(process.hrtime.bigint() - start);
console.log((ns / (rounds * count)).toFixed(3), sink === 0.5 ? 'x' : '');
