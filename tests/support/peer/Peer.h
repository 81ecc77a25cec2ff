// The one way a C++ test says that a peer it compares against (another
// implementation, a reference tool, a Python or Node module, a fixture such
// a peer writes) is missing:
//
//   NIMBRA_REQUIRE_PEER(skiaPeerInstalled(dir), "the Skia peer (@napi-rs/canvas under Node)");
//
// Under CI (CI=true) the test fails naming the peer: make test's set-up
// (scripts/install-deps, scripts/install-bench-peers) installs every one, so
// a missing peer there is a fault of the set-up, not a test to leave out.
// Elsewhere the test is skipped with the same message, which the summary of
// `make test` lists. The shell scripts' counterpart is
// scripts/tests/peer/peer.sh, the Python scripts' nimbra_peer.py beside it.
//
// The Python every test runs is the one the build chose (the CMake cache
// variable NIMBRA_PYTHON3, Debian's, handed to each test as $NIMBRA_PYTHON3),
// never the first python3 on the PATH: nimbra::test::python3().
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nimbra::test {

inline bool underCI() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

inline std::string missingPeerMessage(const std::string& peer) {
    return "peer missing: " + peer + (underCI() ? " (under CI=true a missing peer fails; " : " (") +
           "make test's set-up installs it: scripts/install-deps, scripts/install-bench-peers)";
}

// The interpreter of the Python oracles: $NIMBRA_PYTHON3 as ctest sets it
// from the build, Debian's otherwise.
inline std::string python3() {
    const char* chosen = std::getenv("NIMBRA_PYTHON3");
    return chosen && *chosen ? chosen : "/usr/bin/python3";
}

// True when the shell command succeeds (its output thrown away): a probe
// such as "command -v pngcheck" or python3() + " -c 'import numpy'".
inline bool commandSucceeds(const std::string& probe) {
    return std::system(("(" + probe + ") >/dev/null 2>&1").c_str()) == 0;
}

// What the shell command writes on its standard output; empty when it
// cannot be started.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline bool programPresent(const std::string& name) {
    return commandSucceeds("command -v '" + name + "'");
}

inline bool pythonModulesPresent(const std::string& modules) {
    return commandSucceeds("'" + python3() + "' -c 'import " + modules + "'");
}

} // namespace nimbra::test

// Ends the test when PRESENT is false: failed under CI=true, skipped
// elsewhere, both naming PEER. In a test body or a void helper it calls.
#define NIMBRA_REQUIRE_PEER(present, peer)                                                                   \
    do {                                                                                                     \
        if (!(present)) {                                                                                    \
            if (::nimbra::test::underCI()) FAIL() << ::nimbra::test::missingPeerMessage(peer);               \
            GTEST_SKIP() << ::nimbra::test::missingPeerMessage(peer);                                        \
        }                                                                                                    \
    } while (0)
