// The destination row state the row load and store work on: the raster
// context keeps one per band, pointing at its current row.
#pragma once

#include <cstdint>

namespace player {

struct RowTarget {
    // First byte of the current row; pixel x lives at
    // row + (x + xOffset) × bytes per pixel.
    uint8_t* row = nullptr;
    int32_t xOffset = 0;
    // The current row number: the dither phase of 16-bit stores.
    int32_t y = 0;
    int32_t format = 2;
    // 16-bit stores add the 4 × 4 ordered dither.
    bool dither = false;
    // Loads of format 1 read alpha as 255.
    bool opaqueLoad = false;
    // Runs are blended over what the destination holds.
    bool compositing = false;
};

// Pixel x of the target's current row, for 16- and 32-bit formats.
inline uint16_t* row16(const RowTarget& t, int32_t x) {
    return reinterpret_cast<uint16_t*>(t.row) + (int64_t(x) + t.xOffset);
}
inline uint32_t* row32(const RowTarget& t, int32_t x) {
    return reinterpret_cast<uint32_t*>(t.row) + (int64_t(x) + t.xOffset);
}

} // namespace player
