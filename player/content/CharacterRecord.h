// The dictionary record of one character, chained in its bucket. Only the
// chaining lives here so far; the definitions fill the rest.
#pragma once

#include <cstdint>

namespace player {

struct CharacterRecord {
    uint16_t id = 0;
    CharacterRecord* next = nullptr;
};

} // namespace player
