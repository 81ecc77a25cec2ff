// The text a test's player wrote to a temporary stream since the last read;
// the stream is emptied, so each read sees only what came after the one before.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/ExpectedOutput.h"

namespace qlplay_tests {

inline std::string takeText(FILE* f) {
    std::string text = nimbra::expected::streamText(f);
    std::rewind(f);
    (void)::ftruncate(::fileno(f), 0);
    return text;
}

} // namespace qlplay_tests
