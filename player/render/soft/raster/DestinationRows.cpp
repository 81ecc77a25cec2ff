#include "player/render/soft/raster/DestinationRows.h"

#include <algorithm>
#include <cstring>

#include "player/render/soft/raster/RasterTables.h"

namespace player {

const uint8_t kDither1555[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

namespace {

inline uint16_t pack1555(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}
inline uint32_t addSat(uint32_t v, uint32_t d) {
    return std::min<uint32_t>(v + d, 255);
}

inline void blendOne(const WidePixel& s, WidePixel& d) {
    if (s.a == 0) return;
    if (s.a == 255) {
        d = s;
        return;
    }
    const uint32_t k = 256 - s.a;
    d.b = uint16_t((s.b + ((d.b * k) >> 8)) & 0xFF);
    d.g = uint16_t((s.g + ((d.g * k) >> 8)) & 0xFF);
    d.r = uint16_t((s.r + ((d.r * k) >> 8)) & 0xFF);
    d.a = uint16_t((s.a + ((d.a * k) >> 8)) & 0xFF);
}

// Two wide pixels as eight 16-bit lanes.
typedef uint16_t Lanes16 __attribute__((vector_size(16)));

inline void blendTwo(const WidePixel* src, WidePixel* dst) {
    Lanes16 s, d;
    std::memcpy(&s, src, sizeof s);
    std::memcpy(&d, dst, sizeof d);
    const Lanes16 alpha = __builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7);
    const Lanes16 k = 256 - alpha;
    // d × k ≤ 255 × 256 fits 16 bits.
    Lanes16 out = (s + ((d * k) >> 8)) & 0xFF;
    // Pixels of alpha 0 keep the destination.
    const Lanes16 keep = (Lanes16)(alpha == 0);
    out = (out & ~keep) | (d & keep);
    std::memcpy(dst, &out, sizeof out);
}

inline void blendFour(const WidePixel* src, WidePixel* dst) {
    blendTwo(src, dst);
    blendTwo(src + 2, dst + 2);
}

} // namespace

void storeRow32(RowTarget& target, int32_t x0, int32_t x1, const WidePixel* px, bool forceOpaque) {
    uint32_t* out = row32(target, x0);
    const uint32_t orMask = forceOpaque ? 0xFF000000u : 0;
    const int32_t n = x1 - x0;
    int32_t i = 0;
    // Eight pixels per step, then four, then two: the low byte of each 16-bit lane (a
    // mask and a saturating pack, which cannot saturate after the mask).
    typedef uint16_t Lanes16x16 __attribute__((vector_size(32)));
    typedef uint8_t Bytes16 __attribute__((vector_size(16)));
    typedef uint32_t Words4 __attribute__((vector_size(16)));
    const Words4 orQuad = {orMask, orMask, orMask, orMask};
    for (; i + 8 <= n; i += 8) {
        Lanes16x16 lo, hi;
        std::memcpy(&lo, px + i, sizeof lo);
        std::memcpy(&hi, px + i + 4, sizeof hi);
        const Bytes16 bytesLo = __builtin_convertvector(lo, Bytes16);
        const Bytes16 bytesHi = __builtin_convertvector(hi, Bytes16);
        Words4 quadLo, quadHi;
        std::memcpy(&quadLo, &bytesLo, sizeof quadLo);
        std::memcpy(&quadHi, &bytesHi, sizeof quadHi);
        quadLo |= orQuad;
        quadHi |= orQuad;
        std::memcpy(out + i, &quadLo, sizeof quadLo);
        std::memcpy(out + i + 4, &quadHi, sizeof quadHi);
    }
    for (; i + 4 <= n; i += 4) {
        Lanes16x16 lanes;
        std::memcpy(&lanes, px + i, sizeof lanes);
        const Bytes16 bytes = __builtin_convertvector(lanes, Bytes16);
        Words4 quad;
        std::memcpy(&quad, &bytes, sizeof quad);
        quad |= orQuad;
        std::memcpy(out + i, &quad, sizeof quad);
    }
    typedef uint16_t Lanes16 __attribute__((vector_size(16)));
    typedef uint8_t Bytes8 __attribute__((vector_size(8)));
    const uint64_t orPair = uint64_t(orMask) << 32 | orMask;
    for (; i + 2 <= n; i += 2) {
        Lanes16 lanes;
        std::memcpy(&lanes, px + i, sizeof lanes);
        const Bytes8 bytes = __builtin_convertvector(lanes, Bytes8);
        uint64_t pair;
        std::memcpy(&pair, &bytes, sizeof pair);
        pair |= orPair;
        std::memcpy(out + i, &pair, sizeof pair);
    }
    for (; i < n; ++i) out[i] = px[i].toArgb() | orMask;
}

void storeRow16(RowTarget& target, int32_t x0, int32_t x1, const WidePixel* px, bool /*forceOpaque*/) {
    uint16_t* out = row16(target, x0);
    const int32_t n = x1 - x0;
    if (!target.dither) {
        for (int32_t i = 0; i < n; ++i) out[i] = pack1555(px[i].r & 0xFF, px[i].g & 0xFF, px[i].b & 0xFF);
        return;
    }
    const uint8_t* dither = kDither1555[target.y & 3];
    // The column phase follows the destination column, so abutting runs
    // dither as one.
    const int64_t column = int64_t(x0) + target.xOffset;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t d = dither[(column + i) & 3];
        out[i] = pack1555(addSat(px[i].r & 0xFF, d), addSat(px[i].g & 0xFF, d), addSat(px[i].b & 0xFF, d));
    }
}

void loadRow32(const RowTarget& target, int32_t x0, int32_t x1, WidePixel* px) {
    const uint32_t* in = row32(target, x0);
    const uint16_t alphaOr = target.opaqueLoad && target.format == 1 ? 255 : 0;
    for (int32_t i = 0, n = x1 - x0; i < n; ++i) {
        px[i] = WidePixel::fromArgb(in[i]);
        px[i].a |= alphaOr;
    }
}

void loadRow16(const RowTarget& target, int32_t x0, int32_t x1, WidePixel* px) {
    const uint16_t* in = row16(target, x0);
    for (int32_t i = 0, n = x1 - x0; i < n; ++i) {
        const uint32_t v = in[i];
        px[i] = {uint16_t(widen5(v & 31)), uint16_t(widen5((v >> 5) & 31)), uint16_t(widen5((v >> 10) & 31)),
                 255};
    }
}

void blendSourceOverScalar(const WidePixel* src, WidePixel* dst, int32_t count) {
    for (int32_t i = 0; i < count; ++i) blendOne(src[i], dst[i]);
}

void blendSourceOverVector(const WidePixel* src, WidePixel* dst, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        blendFour(src + i, dst + i);
        blendFour(src + i + 4, dst + i + 4);
    }
    for (; i + 4 <= count; i += 4) blendFour(src + i, dst + i);
    for (; i < count; ++i) blendOne(src[i], dst[i]);
}

void blendSourceOver(const WidePixel* src, WidePixel* dst, int32_t count) {
    if (rasterVectorFlag())
        blendSourceOverVector(src, dst, count);
    else
        blendSourceOverScalar(src, dst, count);
}

void compositeRun(RowTarget& target, int32_t x0, int32_t x1, const WidePixel* px) {
    const RasterTables& tables = rasterTables();
    const int32_t format = target.format;
    if (!target.compositing) {
        tables.rowStore[format](target, x0, x1, px, false);
        return;
    }
    alignas(16) WidePixel buffer[kMaxRun];
    for (int32_t x = x0; x < x1; x += kMaxRun) {
        const int32_t end = std::min(x1, x + kMaxRun);
        tables.rowLoad[format](target, x, end, buffer);
        blendSourceOver(px + (x - x0), buffer, end - x);
        tables.rowStore[format](target, x, end, buffer, false);
    }
}

void SolidSpan::setColor(uint32_t argb, bool dither) {
    color = argb;
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 8; ++column) {
            const uint32_t d = dither && column < 4 ? kDither1555[row][column] : 0;
            pattern[row][column] = column < 4 ? pack1555(addSat(r, d), addSat(g, d), addSat(b, d)) : 0;
        }
    }
}

void paintSolid32(SolidSpan& fill, int32_t x0, int32_t x1, bool forceOpaque) {
    uint32_t* out = row32(*fill.target, x0);
    const uint32_t color = forceOpaque ? fill.color | 0xFF000000u : fill.color;
    fillPixelWords(out, x1 - x0, color);
}

void paintSolid16(SolidSpan& fill, int32_t x0, int32_t x1, bool /*forceOpaque*/) {
    const RowTarget& target = *fill.target;
    const uint16_t* pattern = fill.pattern[target.y & 3];
    uint16_t* out = row16(target, x0);
    int64_t column = int64_t(x0) + target.xOffset;
    const int64_t end = int64_t(x1) + target.xOffset;
    // A lead up to a column that is a multiple of four, whole groups, a tail.
    while (column < end && (column & 3)) *out++ = pattern[column++ & 3];
    for (; column + 4 <= end; column += 4, out += 4) std::memcpy(out, pattern, 4 * sizeof(uint16_t));
    while (column < end) *out++ = pattern[column++ & 3];
}

void paintNothing(void*, int32_t, int32_t, bool) {}
void buildNothing(void*, int32_t, int32_t, WidePixel*) {}

} // namespace player
