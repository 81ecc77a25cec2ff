// The lookup form of a colour transform that fills and groups apply to rows
// of wide pixels: one 256-byte table per channel and the transform's terms.
#pragma once

#include <cstdint>

#include "player/render/soft/raster/WidePixel.h"

namespace player {

struct ColorTransformTable {
    static constexpr uint8_t kColorOnly = 0;
    static constexpr uint8_t kGeneral = 1;
    static constexpr uint8_t kAlphaMultiplyOnly = 3;

    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256];
    uint8_t mode = kColorOnly;
    // Blue, green, red, alpha multipliers (8.8), then the four offsets.
    int16_t bMul = 256, gMul = 256, rMul = 256, aMul = 256;
    int16_t bAdd = 0, gAdd = 0, rAdd = 0, aAdd = 0;
};

// Entry i = (offset × 256 + i × multiplier) >> 8, 0 below 0, 255 above 65,535.
void buildChannelTable(int32_t multiplier, int32_t offset, uint8_t* table);

// Transforms n wide pixels in place by the table's mode.
void applyColorTransformTable(const ColorTransformTable& table, WidePixel* row, int32_t n);

} // namespace player
