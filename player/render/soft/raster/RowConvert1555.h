// 32-bit rows into x1555 rows with the 4 × 4 ordered dither of 16-bit
// stores: opaque sources are converted, premultiplied ones blended over the
// destination first.
#pragma once

#include <cstdint>

namespace player {

struct Row1555Job {
    uint16_t* dst = nullptr;       // first destination pixel (2-byte aligned)
    const uint32_t* src = nullptr; // first source pixel, ARGB
    int32_t count = 0;
    int32_t y = 0; // destination row: the dither row
    int32_t x = 0; // destination column of the first pixel: the dither phase
};

// Adds the dither to red, green and blue (saturating at 255) and keeps the
// top five bits of each; the source alpha is ignored.
void convertRowTo1555(const Row1555Job& job);
// Alpha 0 leaves the destination pixel; otherwise the destination, widened
// as 8 × c and scaled by 256 − alpha, is added to the source before the
// dithered store.
void blendRowTo1555(const Row1555Job& job);

} // namespace player
