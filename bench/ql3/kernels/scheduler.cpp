// A round-robin scheduler: two million steps, each a virtual call of an
// overridden method on a task taken from a std::vector.
#include <cstdio>
#include <vector>

struct Task {
    int count = 0;
    virtual ~Task() = default;
    virtual int step(int) { return 0; }
};
struct Adder : Task {
    int k;
    explicit Adder(int k) : k(k) {}
    int step(int t) override {
        count++;
        return (t + k) & 1023;
    }
};
struct Mixer : Task {
    int s = 1;
    int step(int t) override {
        count++;
        s = (s * 31 + t) & 65535;
        return s;
    }
};
struct Counter : Task {
    int step(int) override {
        count++;
        return count & 255;
    }
};

int main() {
    std::vector<Task*> tasks = {new Adder(3), new Mixer(), new Counter(), new Adder(7), new Mixer()};
    const int n = int(tasks.size());
    int sum = 0;
    for (int i = 0; i < 2000000; i++) {
        Task* task = tasks[i % n];
        sum = (sum + task->step(i)) & 16777215;
    }
    std::printf("%d %d %d\n", sum, tasks[0]->count, tasks[4]->count);
}
