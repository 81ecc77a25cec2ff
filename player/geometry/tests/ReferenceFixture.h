// The lines of a reference fixture generated at build time by another
// implementation (Node.js, numpy, shapely). Without the generator the tests
// that need it skip, except under CI=true, where they fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace geometry_test {

inline std::vector<std::string> loadReferenceLines(const char* path) {
    std::vector<std::string> lines;
    std::ifstream in(path && *path ? path : "");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Skips (or fails under CI) when the fixture is missing.
#define NIMBRA_REQUIRE_FIXTURE(lines, what)                                                                  \
    do {                                                                                                     \
        if ((lines).empty()) {                                                                               \
            const char* ci = std::getenv("CI");                                                              \
            if (ci && std::string(ci) == "true") FAIL() << "the " << (what) << " fixture is missing";        \
            GTEST_SKIP() << "the " << (what) << " fixture is missing";                                       \
        }                                                                                                    \
    } while (0)

} // namespace geometry_test
