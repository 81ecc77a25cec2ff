// The compiler's corpus as qaot translated it, compiled with warnings as
// errors and linked against the runtime: building this program is the
// check; run, it only says so.
#include <cstdio>

int main() {
    std::puts("qaot corpus check: the translated corpus compiles and links");
    return 0;
}
