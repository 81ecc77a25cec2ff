// The expected results of the text conversions as Python's codecs and
// urllib give them, generated at build time by codec_fixture.py. Without
// the oracle a test skips, except under CI=true, where it fails
// (tests/support/peer/Peer.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/peer/Peer.h"

namespace player {

class CodecFixture {
public:
    struct Case {
        std::string kind;
        int number = 0;       // the code page, or the space-as-plus flag
        std::string hex;      // the bytes as written in the file
        std::string bytes;    // the bytes
        std::u16string units; // utf, cp: the text as UTF-16
        std::string text;     // url: the escaped text
    };

    // False when the fixture is missing (the oracle did not write it).
    bool load() {
        const char* path = CODEC_FIXTURE_PATH;
        std::ifstream in(path);
        if (!*path || !in) return false;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            Case c;
            std::string second, third, fourth;
            fields >> c.kind >> second >> third;
            std::getline(fields >> std::ws, fourth);
            if (c.kind == "utf") {
                c.hex = second;
                c.bytes = fromHex(second);
                c.units = unitsFromHex(third);
            } else {
                c.number = std::stoi(second);
                c.hex = third;
                c.bytes = fromHex(third);
                if (c.kind == "cp")
                    c.units = unitsFromHex(fourth);
                else
                    c.text = fourth;
            }
            cases_.push_back(std::move(c));
        }
        return true;
    }

    std::vector<Case> cases(const std::string& kind) const {
        std::vector<Case> out;
        for (const Case& c : cases_)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

    static std::string fromHex(const std::string& hex) {
        std::string out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return out;
    }
    static std::u16string unitsFromHex(const std::string& hex) {
        std::u16string out;
        for (size_t i = 0; i + 3 < hex.size(); i += 4)
            out.push_back(char16_t(std::stoi(hex.substr(i, 4), nullptr, 16)));
        return out;
    }

private:
    std::vector<Case> cases_;
};

} // namespace player

// Loads the fixture or ends the test: skipped without the oracle, failed
// without it under CI.
#define LOAD_CODEC_FIXTURE(fixture)                                                                          \
    NIMBRA_REQUIRE_PEER((fixture).load(),                                                                    \
                        "the codec oracle: the fixture Python's codecs write (codec_fixture.py)")
