// One character of a text field: its UTF-16 code unit and the indexes of
// its character and paragraph formats in the field's tables.
#pragma once

#include <cstdint>

namespace player::richtext {

struct EChar {
    static constexpr uint16_t kCarriageReturn = 13;
    static constexpr uint16_t kLineFeed = 10;
    static constexpr uint16_t kTab = 9;

    uint16_t code = 0;
    uint16_t charFormat = 0;
    uint16_t paraFormat = 0;

    bool endsParagraph() const { return code == kCarriageReturn || code == kLineFeed; }
};

} // namespace player::richtext
