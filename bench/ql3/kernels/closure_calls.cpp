// Calls through std::function values: a closure over a local, a function
// called directly, with an explicit receiver and with its arguments taken
// from a vector, and a method bound to an object.
#include <cstdio>
#include <functional>
#include <vector>

struct Counter {
    int count = 0;
    int bump(int n) {
        count = (count + n) % 65521;
        return count;
    }
};

static std::function<int(int)> makeAdder(int k) {
    return [k](int n) { return (n + k) % 1009; };
}

int main() {
    std::function<int(int)> add = makeAdder(3);
    std::function<long(long, long)> mix = [](long a, long b) { return (a * 3 + b) % 1013; };
    std::function<long(void*, long, long)> mixWithReceiver = [&](void*, long a, long b) { return mix(a, b); };
    Counter counter;
    std::function<int(int)> bump = [&counter](int n) { return counter.bump(n); };
    long sum = 0;
    for (int i = 0; i < 3000000; i++) {
        sum = (sum + add(i) + mix(i, sum) + mixWithReceiver(nullptr, sum, i) + bump(i)) % 1000003;
        if ((i & 7) == 0) {
            std::vector<long> args = {i, 7};
            sum = (sum + mix(args[0], args[1])) % 1000003;
        }
    }
    std::printf("%ld %d\n", sum, counter.count);
}
