// Iterating dictionaries: string-keyed hash maps of 32 entries each, every
// entry visited and read back through its name, then one entry rewritten.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

int main() {
    std::vector<std::unordered_map<std::string, long>> dicts(64);
    for (int d = 0; d < 64; d++)
        for (int e = 0; e < 32; e++) dicts[d]["key" + std::to_string(e)] = d * 32 + e;
    long sum = 0;
    int visits = 0;
    for (int round = 0; round < 200000; round++) {
        auto& dict = dicts[round & 63];
        for (const auto& entry : dict) {
            sum = (sum + dict[entry.first]) % 1000003;
            visits++;
        }
        dict["key" + std::to_string(round & 31)] = round;
    }
    std::printf("%ld %d\n", sum, visits);
}
