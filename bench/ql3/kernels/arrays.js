// Filling an array and summing it.
const a = [];
let sum = 0;
for (let round = 0; round < 10; round++) {
  for (let i = 0; i < 1000000; i++) a[i] = (i + round) % 1000;
  for (let j = 0; j < 1000000; j++) sum += a[j];
}
console.log(a.length, sum);
