#include "player/text/device/LineBreaking.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace player::richtext::linebreak {

namespace {

struct CodeRange {
    uint8_t table;
    uint16_t first;
    uint16_t last;
};

constexpr CodeRange kRanges[] = {
#define BREAK_RANGE(table, first, last) {table, first, last},
#include "player/text/device/LineBreakTables.def"
};

constexpr const char* kLegacySets[] = {
#define LEGACY_BREAK_SET(set, bytes) bytes,
#include "player/text/device/LineBreakTables.def"
};

// One table's ranges, sorted by first code (the data file lists them so).
struct TableSpan {
    const CodeRange* begin;
    const CodeRange* end;
};

constexpr TableSpan spanOf(uint8_t table) {
    const CodeRange* b = std::begin(kRanges);
    while (b != std::end(kRanges) && b->table != table) ++b;
    const CodeRange* e = b;
    while (e != std::end(kRanges) && e->table == table) ++e;
    return {b, e};
}

constexpr std::array<TableSpan, 4> kSpans = {spanOf(1), spanOf(2), spanOf(3), spanOf(4)};

constexpr bool isBreakDigit(uint16_t c) {
    return c >= '0' && c <= '9';
}
constexpr bool isSpaceOrHyphenCode(uint16_t c) {
    return c == ' ' || c == '-';
}

} // namespace

bool inTable(int32_t table, uint16_t code) {
    if (table < 1 || table > 4) return false;
    const TableSpan& span = kSpans[size_t(table - 1)];
    const CodeRange* it = std::upper_bound(span.begin, span.end, code,
                                           [](uint16_t c, const CodeRange& r) { return c < r.first; });
    return it != span.begin && code <= (it - 1)->last;
}

bool inLegacySet(int32_t set, uint16_t code) {
    if (set < 1 || set > 4) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(kLegacySets[set - 1]);
    const uint8_t high = uint8_t(code >> 8), low = uint8_t(code);
    uint8_t lead = 0;
    for (;;) {
        const uint8_t b = *p++;
        if (b == 0) return false;
        if (b == 1) {
            lead = *p++;
        } else if (b == 2) {
            const uint8_t from = p[0], to = p[1];
            p += 2;
            if (lead == high && low >= from && low <= to) return true;
        } else if (lead == high && low == b) {
            return true;
        }
    }
}

bool isTableClass(uint16_t code) {
    return code >= 0x0500 && !(code >= 0x0530 && code <= 0x05FF) && !(code >= 0x1E00 && code <= 0x22FF);
}

bool tableBreak(uint16_t before, uint16_t after) {
    if (!isTableClass(before) && !isTableClass(after))
        return isSpaceOrHyphenCode(before) || isSpaceOrHyphenCode(after);
    if (inTable(1, before) || inTable(2, after)) return false;
    if (isBreakDigit(after) && inTable(3, before)) return false;
    if (!isBreakDigit(before)) return true;
    return !inTable(4, after);
}

bool legacyBreak(uint16_t before, uint16_t after, bool doubleByteFont, bool systemDoubleByte) {
    if (!doubleByteFont || !systemDoubleByte || (before < 128 && after < 128))
        return isSpaceOrHyphenCode(before);
    if (inLegacySet(1, before) || inLegacySet(2, after)) return false;
    if (isBreakDigit(after) && inLegacySet(3, before)) return false;
    if (!isBreakDigit(before)) return true;
    return !inLegacySet(4, after);
}

bool canBreak(uint16_t before, uint16_t after, int32_t languageCode, bool doubleByteFont,
              bool systemDoubleByte) {
    if (languageCode == 0) return legacyBreak(before, after, doubleByteFont, systemDoubleByte);
    if (isTableClass(before) || isTableClass(after)) return tableBreak(before, after);
    return isSpaceOrHyphenCode(before) || isSpaceOrHyphenCode(after);
}

bool canBreakLayout(uint16_t before, uint16_t after, int32_t languageCode) {
    if (languageCode == 0) return legacyBreak(before, after, false, false);
    if (isTableClass(before) || isTableClass(after)) return tableBreak(before, after);
    return isSpaceOrHyphenCode(before) || after == ' ';
}

} // namespace player::richtext::linebreak
