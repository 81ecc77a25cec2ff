// Element reads and writes of a Vector.<int>: the sieve of Eratosthenes to
// 10^6, thirty rounds.
function sieve(n: int, flags: Vector.<int>): int {
    for (var i: int = 0; i <= n; i++) flags[i] = 1;
    flags[0] = 0;
    flags[1] = 0;
    var count: int = 0;
    for (var p: int = 2; p <= n; p++) {
        if (flags[p] != 0) {
            count++;
            for (var m: int = p * 2; m <= n; m += p) flags[m] = 0;
        }
    }
    return count;
}
const N: int = 1000000;
var flags: Vector.<int> = new Vector.<int>(N + 1);
var total: int = 0;
for (var round: int = 0; round < 30; round++) total += sieve(N, flags);
print(total);
