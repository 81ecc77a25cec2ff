// One line of output.
#include <cstdio>
int main() {
    std::puts("hi");
}
