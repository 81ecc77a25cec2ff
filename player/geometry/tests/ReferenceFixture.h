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

#include "tests/support/peer/Peer.h"

namespace geometry_test {

inline std::vector<std::string> loadReferenceLines(const char* path) {
    std::vector<std::string> lines;
    std::ifstream in(path && *path ? path : "");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Skips (or fails under CI) when the fixture is missing: its generator (a
// peer) did not write it.
#define NIMBRA_REQUIRE_FIXTURE(lines, what)                                                                  \
    NIMBRA_REQUIRE_PEER(!(lines).empty(), std::string("the ") + (what) + " fixture's generator")

} // namespace geometry_test
