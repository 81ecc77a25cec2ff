// The legacy sort's kernel in Node.js: node sort.js COUNT ROUNDS prints the
// milliseconds per sort of COUNT numbers by Array.prototype.sort (the
// default order, by text), shuffled and then already sorted. The values are
// the C++ kernel's: x(i) = (i * 7919 % 100003) / 7.3, shuffled by the same
// generator.
'use strict';
const [count, rounds] = [Number(process.argv[2]), Number(process.argv[3])];
const values = [];
for (let i = 0; i < count; ++i) values.push(((i * 7919) % 100003) / 7.3);
let seed = 221;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
for (let i = count - 1; i > 0; --i) {
  const j = next() % (i + 1);
  [values[i], values[j]] = [values[j], values[i]];
}
const sorted = values.slice().sort();
function time(source) {
  let total = 0n;
  for (let r = 0; r < rounds; ++r) {
    const a = source.slice();
    const start = process.hrtime.bigint();
    a.sort();
    total += process.hrtime.bigint() - start;
  }
  return Number(total) / rounds / 1e6;
}
time(values); // warm up
console.log(time(values).toFixed(3), time(sorted).toFixed(3));
