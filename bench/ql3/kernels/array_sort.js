// Sorting an Array of pseudo-random values with a compare function.
const a = new Array(2000);
let seed = 42;
let check = 0;
for (let round = 0; round < 10; round++) {
  for (let i = 0; i < 2000; i++) {
    seed = (seed * 16807) % 2147483647;
    a[i] = (seed % 1000000) - 500000;
  }
  a.sort((x, y) => x - y);
  for (let j = 0; j < 2000; j += 97) check += a[j];
}
console.log(a[0], a[1999], check);
