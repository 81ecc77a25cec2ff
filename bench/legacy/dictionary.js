// The legacy object kernels on a Node.js object used as a dictionary:
// node dictionary.js KERNEL NAMES ROUNDS prints the nanoseconds per access.
// Kernel "proto" reads one name held NAMES prototypes up the chain.
'use strict';
const [kernel, nameCount, rounds] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const names = [];
for (let i = 0; i < nameCount; ++i) names.push('n' + i);
const object = Object.create(null);
for (let i = 0; i < nameCount; ++i) object[names[i]] = i;
let sink = 0;
let top = object;
if (kernel === 'proto') {
  const base = Object.create(null);
  base.x = 1;
  top = base;
  for (let i = 0; i < nameCount; ++i) top = Object.create(top);
}
function run() {
  if (kernel === 'proto') {
    for (let r = 0; r < rounds * nameCount; ++r) sink += top.x;
  } else if (kernel === 'get') {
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
