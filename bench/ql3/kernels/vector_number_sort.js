// Sorting an Float64Array of pseudo-random values with a compare function.
const v = new Float64Array(2000);
let seed = 42;
let check = 0;
for (let round = 0; round < 10; round++) {
  for (let i = 0; i < 2000; i++) {
    seed = (seed * 16807) % 2147483647;
    v[i] = (seed % 1000000) / 8 - 62500;
  }
  v.sort((a, b) => a - b);
  for (let j = 0; j < 2000; j += 97) check += v[j];
}
console.log(v[0], v[1999], check);
