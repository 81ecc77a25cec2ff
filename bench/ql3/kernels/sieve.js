// Element reads and writes of an Int32Array: the sieve of Eratosthenes to
// 10^6, thirty rounds.
function sieve(n, flags) {
    for (let i = 0; i <= n; i++) flags[i] = 1;
    flags[0] = 0;
    flags[1] = 0;
    let count = 0;
    for (let p = 2; p <= n; p++) {
        if (flags[p] !== 0) {
            count++;
            for (let m = p * 2; m <= n; m += p) flags[m] = 0;
        }
    }
    return count;
}
const N = 1000000;
const flags = new Int32Array(N + 1);
let total = 0;
for (let round = 0; round < 30; round++) total += sieve(N, flags);
console.log(total);
