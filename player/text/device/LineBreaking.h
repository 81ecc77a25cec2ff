// Whether a line may break between two adjacent characters of a text
// field: the plain rule of Western text (after a space or a hyphen), the
// table rule of East-Asian text and the rule of double-byte text of old
// content. Each predicate takes the character before the candidate break
// and the one after it (0 when there is none).
#pragma once

#include <cstdint>

namespace player::richtext {

namespace linebreak {

// The four character tables: 1 no break after, 2 no break before, 3 not
// parted from a following digit, 4 not parted from a preceding digit.
bool inTable(int32_t table, uint16_t code);
// The same four sets for codes of the system's double-byte code page (a
// double-byte character is lead × 256 + trail).
bool inLegacySet(int32_t set, uint16_t code);
// Code units from U+0500 on, except U+0530..U+05FF and U+1E00..U+22FF.
bool isTableClass(uint16_t code);

bool tableBreak(uint16_t before, uint16_t after);
// systemDoubleByte: the system code page is double-byte.
bool legacyBreak(uint16_t before, uint16_t after, bool doubleByteFont, bool systemDoubleByte);
// Layout of content before version 8, and word boundaries.
bool canBreak(uint16_t before, uint16_t after, int32_t languageCode, bool doubleByteFont,
              bool systemDoubleByte);
// Layout from content version 8.
bool canBreakLayout(uint16_t before, uint16_t after, int32_t languageCode);

} // namespace linebreak

} // namespace player::richtext
