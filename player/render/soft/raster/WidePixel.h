// The software renderer's working pixel: four 16-bit lanes blue, green, red,
// alpha, each 0 to 255, colour premultiplied by alpha. Fills build runs of at
// most kMaxRun of them, 16-byte aligned on the stack.
#pragma once

#include <cstdint>

namespace player {

struct alignas(8) WidePixel {
    uint16_t b, g, r, a;

    friend bool operator==(const WidePixel&, const WidePixel&) = default;

    static WidePixel fromArgb(uint32_t argb) {
        return {uint16_t(argb & 0xFF), uint16_t((argb >> 8) & 0xFF), uint16_t((argb >> 16) & 0xFF),
                uint16_t(argb >> 24)};
    }
    // Packs the low byte of each lane.
    uint32_t toArgb() const {
        return uint32_t(b & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(r & 0xFF) << 16 |
               uint32_t(a & 0xFF) << 24;
    }
};
static_assert(sizeof(WidePixel) == 8);

constexpr int32_t kMaxRun = 256;

} // namespace player
