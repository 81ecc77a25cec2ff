// Math.max called through a function value in Node.js: node maxcall.js
// COUNT ROUNDS prints the nanoseconds per call. The operands are those of
// the C++ kernels: a(i) = i % 1000, b(i) = (i * 7) % 1000.
'use strict';
const [count, rounds] = [Number(process.argv[2]), Number(process.argv[3])];
const a = [], b = [];
for (let i = 0; i < count; ++i) {
  a.push(i % 1000);
  b.push((i * 7) % 1000);
}
const max = Math.max;
let sink = 0;
function run() {
  for (let r = 0; r < rounds; ++r)
    for (let i = 0; i < count; ++i) sink += max(a[i], b[i]);
}
run(); // warm up
const start = process.hrtime.bigint();
run();
const ns = Number(process.hrtime.bigint() - start);
console.log((ns / (rounds * count)).toFixed(3), sink === 0.5 ? 'x' : '');
