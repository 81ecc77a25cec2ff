// The legacy object kernels on a Node.js object used as a dictionary:
// node dictionary.js KERNEL NAMES ROUNDS prints the nanoseconds per access.
'use strict';
const [kernel, nameCount, rounds] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const names = [];
for (let i = 0; i < nameCount; ++i) names.push('n' + i);
const object = Object.create(null);
for (let i = 0; i < nameCount; ++i) object[names[i]] = i;
let sink = 0;
function run() {
  if (kernel === 'get') {
    for (let r = 0; r < rounds; ++r)
      for (let i = 0; i < nameCount; ++i) sink += object[names[i]];
  } else {
    for (let r = 0; r < rounds; ++r)
      for (let i = 0; i < nameCount; ++i) object[names[i]] = r + i;
  }
}
run(); // warm up
const start = process.hrtime.bigint();
run();
const ns = Number(process.hrtime.bigint() - start);
console.log((ns / (rounds * nameCount)).toFixed(3), sink > -1 ? '' : 'x');
