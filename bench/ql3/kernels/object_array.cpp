// A vector of small records: filled by push_back, sorted by a compare
// function over two fields, then emptied by pop_back, a hundred rounds of
// 2,000.
#include <algorithm>
#include <cstdio>
#include <vector>

struct Item {
    long key;
    int id;
};

int main() {
    long seed = 42;
    long check = 0;
    std::vector<Item> items;
    for (int round = 0; round < 100; round++) {
        for (int i = 0; i < 2000; i++) {
            seed = (seed * 16807) % 2147483647;
            items.push_back({seed % 1000, i});
        }
        std::sort(items.begin(), items.end(),
                  [](const Item& a, const Item& b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });
        int rank = 0;
        while (!items.empty()) {
            Item item = items.back();
            items.pop_back();
            if ((rank & 63) == 0) check = (check + item.key * 7 + item.id) % 1000003;
            rank++;
        }
    }
    std::printf("%ld\n", check);
}
