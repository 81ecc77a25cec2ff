#include "player/render/soft/raster/RowConvert1555.h"

#include <algorithm>
#include <cstring>

#include "player/render/soft/raster/DestinationRows.h"

namespace player {

namespace {

// The dither matrix as words with the value in the red, green and blue bytes.
constexpr uint32_t ditherWord(uint32_t v) {
    return v << 16 | v << 8 | v;
}

// Per-byte saturating add of the low three bytes (SIMD within a register).
inline uint32_t addSaturatingRgb(uint32_t s, uint32_t d) {
    s &= 0x00FFFFFF;
    const uint32_t sum = (s & 0x007F7F7F) + (d & 0x007F7F7F);
    const uint32_t high = (s ^ d) & 0x00808080;
    const uint32_t carries = ((s & d) | ((s | d) & sum)) & 0x00808080;
    // Bytes whose add overflowed become 0xFF.
    const uint32_t overflow = (carries >> 7) * 0xFF;
    return ((sum ^ high) | overflow) & 0x00FFFFFF;
}

inline uint16_t pack(uint32_t w) {
    return uint16_t(((w >> 19) & 31) << 10 | ((w >> 11) & 31) << 5 | ((w >> 3) & 31));
}

inline uint32_t ditherAt(int32_t y, int64_t column) {
    return ditherWord(kDither1555[y & 3][column & 3]);
}

} // namespace

void convertRowTo1555(const Row1555Job& job) {
    uint16_t* dst = job.dst;
    const uint32_t* src = job.src;
    int32_t n = job.count;
    int64_t column = job.x;
    if (n > 0 && (reinterpret_cast<uintptr_t>(dst) & 2)) {
        *dst++ = pack(addSaturatingRgb(*src++, ditherAt(job.y, column++)));
        --n;
    }
    // Four pixels per step as two 32-bit stores; the phase repeats every four.
    const uint32_t d0 = ditherAt(job.y, column), d1 = ditherAt(job.y, column + 1),
                   d2 = ditherAt(job.y, column + 2), d3 = ditherAt(job.y, column + 3);
    for (; n >= 4; n -= 4, src += 4, dst += 4, column += 4) {
        const uint32_t lo =
            uint32_t(pack(addSaturatingRgb(src[0], d0))) | uint32_t(pack(addSaturatingRgb(src[1], d1))) << 16;
        const uint32_t hi =
            uint32_t(pack(addSaturatingRgb(src[2], d2))) | uint32_t(pack(addSaturatingRgb(src[3], d3))) << 16;
        // Little-endian: the first pixel of each pair in the low halfword.
        std::memcpy(dst, &lo, 4);
        std::memcpy(dst + 2, &hi, 4);
    }
    for (; n > 0; --n) *dst++ = pack(addSaturatingRgb(*src++, ditherAt(job.y, column++)));
}

void blendRowTo1555(const Row1555Job& job) {
    for (int32_t i = 0; i < job.count; ++i) {
        uint32_t s = job.src[i];
        const uint32_t a = s >> 24;
        if (a == 0) continue;
        if (a < 255) {
            const uint32_t v = job.dst[i], k = 256 - a;
            const uint32_t r = ((v >> 10) & 31) * 8, g = ((v >> 5) & 31) * 8, b = (v & 31) * 8;
            // The sums stay below 256 for premultiplied sources; the mask
            // keeps a malformed one from carrying into the next channel.
            const uint32_t sr = std::min<uint32_t>(((s >> 16) & 0xFF) + ((r * k) >> 8), 255);
            const uint32_t sg = std::min<uint32_t>(((s >> 8) & 0xFF) + ((g * k) >> 8), 255);
            const uint32_t sb = std::min<uint32_t>((s & 0xFF) + ((b * k) >> 8), 255);
            s = sr << 16 | sg << 8 | sb;
        }
        job.dst[i] = pack(addSaturatingRgb(s, ditherAt(job.y, int64_t(job.x) + i)));
    }
}

} // namespace player
