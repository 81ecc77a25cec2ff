// Python's standard library as the oracle of the library's codings and
// numbers: a program reads lines from a file the test wrote and prints one
// answer a line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/peer/Peer.h"

namespace rtmfp::testing {

// The lines the program printed for the input lines, or nothing when the
// interpreter could not run it.
inline std::vector<std::string> pythonAnswers(const std::string& program,
                                              const std::vector<std::string>& input) {
    char path[] = "/tmp/p2p-oracle-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    {
        std::ofstream out(path);
        for (const std::string& line : input) out << line << '\n';
    }
    std::string command = "'" + nimbra::test::python3() + "' -c '" + program + "' < " + path;
    std::vector<std::string> lines;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::string line;
        for (int c; (c = std::fgetc(pipe)) != EOF;) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        if (pclose(pipe) != 0) lines.clear();
    }
    std::remove(path);
    return lines;
}

} // namespace rtmfp::testing
