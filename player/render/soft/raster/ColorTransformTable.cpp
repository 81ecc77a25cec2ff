#include "player/render/soft/raster/ColorTransformTable.h"

namespace player {

namespace {

// 65280 / a for a = 1..255, 0 for 0: un-premultiplies c as (c × q[a]) >> 8.
constexpr struct Reciprocals {
    int32_t q[256];
    constexpr Reciprocals() : q{} {
        for (int32_t a = 1; a < 256; ++a) q[a] = 65280 / a;
    }
} kReciprocals;

} // namespace

void buildChannelTable(int32_t multiplier, int32_t offset, uint8_t* table) {
    for (int32_t i = 0; i < 256; ++i) {
        const int64_t v = int64_t(offset) * 256 + int64_t(i) * multiplier;
        table[i] = v < 0 ? 0 : v > 65535 ? 255 : uint8_t(v >> 8);
    }
}

void applyColorTransformTable(const ColorTransformTable& table, WidePixel* row, int32_t n) {
    if (table.mode == ColorTransformTable::kAlphaMultiplyOnly) {
        const int32_t m = table.aMul;
        for (int32_t i = 0; i < n; ++i) {
            WidePixel& p = row[i];
            p.b = uint16_t(((p.b * m) >> 8) & 0xFF);
            p.g = uint16_t(((p.g * m) >> 8) & 0xFF);
            p.r = uint16_t(((p.r * m) >> 8) & 0xFF);
            p.a = uint16_t(((p.a * m) >> 8) & 0xFF);
        }
        return;
    }
    if (table.mode == ColorTransformTable::kColorOnly) {
        for (int32_t i = 0; i < n; ++i) {
            WidePixel& p = row[i];
            p = {table.blue[p.b & 0xFF], table.green[p.g & 0xFF], table.red[p.r & 0xFF],
                 table.alpha[p.a & 0xFF]};
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        WidePixel& p = row[i];
        const uint32_t na = table.alpha[p.a & 0xFF];
        if (na == 0) {
            p = {0, 0, 0, 0};
            continue;
        }
        uint32_t b = p.b & 0xFF, g = p.g & 0xFF, r = p.r & 0xFF;
        if (p.a < 255) {
            const uint32_t q = uint32_t(kReciprocals.q[p.a & 0xFF]);
            b = ((b * q) >> 8) & 0xFF;
            g = ((g * q) >> 8) & 0xFF;
            r = ((r * q) >> 8) & 0xFF;
        }
        auto premultiply = [na](uint32_t t) { return uint16_t((t + t * na) >> 8); };
        p = {premultiply(table.blue[b]), premultiply(table.green[g]), premultiply(table.red[r]),
             uint16_t(na)};
    }
}

} // namespace player
