// Element reads and writes of a std::vector<int>: the sieve of Eratosthenes
// to 10^6, thirty rounds.
#include <cstdio>
#include <vector>

static int sieve(int n, std::vector<int>& flags) {
    for (int i = 0; i <= n; i++) flags[i] = 1;
    flags[0] = 0;
    flags[1] = 0;
    int count = 0;
    for (int p = 2; p <= n; p++) {
        if (flags[p] != 0) {
            count++;
            for (int m = p * 2; m <= n; m += p) flags[m] = 0;
        }
    }
    return count;
}

int main() {
    const int n = 1000000;
    std::vector<int> flags(n + 1);
    int total = 0;
    for (int round = 0; round < 30; round++) total += sieve(n, flags);
    std::printf("%d\n", total);
}
