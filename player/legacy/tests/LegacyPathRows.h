// Target-path rows that every tree of these clips answers alike, whether a
// fixture or a display list played from a file: _level0 holding a (b,
// sib), other, "a.b" and a clip of 127 x's holding one of 73 y's, with a
// variable "ref" of a holding other. Clips are named by key ("root", "a",
// "b", "sib", "other", "longSecond"); an empty expected key means no clip.
#pragma once

#include <string>
#include <vector>

namespace player {

struct LegacyPathRow {
    const char* label;
    const char* from;
    std::string path;
    const char* expected;
};

inline std::vector<LegacyPathRow> legacyPathRows() {
    const std::string longPath = std::string(127, 'x') + std::string(73, 'y');
    return {
        {"level 0", "b", "_level0", "root"},
        {"level 0 with a slash", "b", "_level0/", "root"},
        {"a level then a clip", "sib", "_level0/a/b", "b"},
        {"a level not loaded", "root", "_level7", ""},
        {"no level past 32 bits", "root", "_level4294967296", ""},
        {"sibling", "b", "../sib", "sib"},
        {"parent twice", "b", "_parent._parent", "root"},
        {"dots from the root", "root", "a.b", "b"},
        {"mixed", "root", "a/b", "b"},
        {"up at the root", "root", "..", ""},
        {"parent of the root", "root", "_parent", ""},
        {"a variable holding a clip", "root", "a.ref", "other"},
        {"a slash from an open clip", "b", "/", "root"},
        {"127 + 73 units", "root", longPath, "longSecond"},
        {"no such clip", "root", "a.nothing", ""},
        {"a colon ends a component", "root", "a:b", "b"},
    };
}

} // namespace player
