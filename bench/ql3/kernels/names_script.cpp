// Computed names: a pool of string-keyed hash maps read and written through
// names taken from a vector, and one fixed name.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

int main() {
    std::vector<std::string> names = {"alpha", "beta", "gamma", "delta", "x", "y", "width", "height"};
    std::vector<std::unordered_map<std::string, long>> pool(16);
    for (int k = 0; k < 16; k++)
        for (int j = 0; j < 8; j++) pool[k][names[j]] = k + j;
    const std::string alpha = "alpha";
    for (int i = 0; i < 10000000; i++) {
        auto& o = pool[i & 15];
        const std::string& n = names[i & 7];
        const std::string& m = names[(i + 3) & 7];
        o[n] = (o[n] + o[m] + o[alpha]) % 65536;
    }
    long sum = 0;
    for (int k = 0; k < 16; k++)
        for (int j = 0; j < 8; j++) sum += pool[k][names[j]];
    std::printf("%ld\n", sum);
}
