// The text a test's player wrote to a temporary stream since the last read;
// the stream is emptied, so each read sees only what came after the one before.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace qlplay_tests {

inline std::string takeText(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::rewind(f);
    (void)::ftruncate(::fileno(f), 0);
    return text;
}

} // namespace qlplay_tests
