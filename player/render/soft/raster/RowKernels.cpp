#include "player/render/soft/raster/RowKernels.h"

#include <cstring>

#include "player/geometry/MATRIX.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/raster/RowConvert1555.h"

namespace player {

namespace {

inline uint32_t blendWord(uint32_t s, uint32_t d) {
    const uint32_t k = 256 - (s >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = ((s >> shift) & 0xFF) + ((((d >> shift) & 0xFF) * k) >> 8);
        out |= (c & 0xFF) << shift;
    }
    return out;
}

// Four pixels as eight 16-bit lanes, each lane two byte channels: the even
// (blue, red) and odd (green, alpha) channels are split into planes and
// blended in 16-bit lanes, where d × k ≤ 255 × 256 fits.
typedef uint16_t Lanes16 __attribute__((vector_size(16)));

typedef uint32_t Words4 __attribute__((vector_size(16)));

inline Words4 blendFour(Words4 source, Words4 destination) {
    Lanes16 s, d;
    std::memcpy(&s, &source, sizeof s);
    std::memcpy(&d, &destination, sizeof d);
    const Lanes16 sEven = s & 0xFF, sOdd = s >> 8;
    const Lanes16 dEven = d & 0xFF, dOdd = d >> 8;
    const Lanes16 alpha = __builtin_shufflevector(sOdd, sOdd, 1, 1, 3, 3, 5, 5, 7, 7);
    const Lanes16 k = 256 - alpha;
    const Lanes16 even = (sEven + ((dEven * k) >> 8)) & 0xFF;
    const Lanes16 odd = (sOdd + ((dOdd * k) >> 8)) & 0xFF;
    const Lanes16 lanes = even | (odd << 8);
    Words4 out;
    std::memcpy(&out, &lanes, sizeof out);
    return out;
}

// Whether every lane of a comparison result is set.
inline bool allSet(Words4 mask) {
    uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] & halves[1]) == ~uint64_t(0);
}

void copy16(const RowCopyJob& job) {
    std::memmove(job.dst, job.src, size_t(job.count > 0 ? job.count : 0) * 2);
}
void copy32(const RowCopyJob& job) {
    std::memmove(job.dst, job.src, size_t(job.count > 0 ? job.count : 0) * 4);
}

void widen16To32(const RowCopyJob& job) {
    auto* dst = static_cast<uint32_t*>(job.dst);
    const auto* src = static_cast<const uint16_t*>(job.src);
    for (int32_t i = 0; i < job.count; ++i) {
        const uint32_t v = src[i];
        dst[i] = 0xFF000000u | widen5((v >> 10) & 31) << 16 | widen5((v >> 5) & 31) << 8 | widen5(v & 31);
    }
}

Row1555Job to1555(const RowCopyJob& job) {
    return {static_cast<uint16_t*>(job.dst), static_cast<const uint32_t*>(job.src), job.count, job.y, job.x};
}
void convertTo1555(const RowCopyJob& job) {
    convertRowTo1555(to1555(job));
}
void blendTo1555(const RowCopyJob& job) {
    blendRowTo1555(to1555(job));
}

// The entries the vector flag switches.
void copyOpaqueRow(const RowCopyJob& job) {
    if (rasterVectorFlag())
        copyOpaqueRowVector(job);
    else
        copyOpaqueRowScalar(job);
}
void blendRow(const RowCopyJob& job) {
    if (rasterVectorFlag())
        blendRowVector(job);
    else
        blendRowScalar(job);
}

} // namespace

const RowConverter copyRowTable[3][3] = {
    {copy16, convertTo1555, blendTo1555},
    {widen16To32, copy32, blendRow},
    {widen16To32, copyOpaqueRow, blendRow},
};

void copyOpaqueRowScalar(const RowCopyJob& job) {
    auto* dst = static_cast<uint32_t*>(job.dst);
    const auto* src = static_cast<const uint32_t*>(job.src);
    for (int32_t i = 0; i < job.count; ++i) dst[i] = src[i] | 0xFF000000u;
}

void copyOpaqueRowVector(const RowCopyJob& job) {
    auto* dst = static_cast<uint32_t*>(job.dst);
    const auto* src = static_cast<const uint32_t*>(job.src);
    const int32_t n = job.count;
    const Words4 opaque = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    int32_t i = 0;
    // Vector moves of sixteen words a step (a library block copy can be
    // slow on rows whose addresses alias at page distance).
    for (; i + 16 <= n; i += 16) {
        Words4 a, b, c, d;
        std::memcpy(&a, src + i, 16);
        std::memcpy(&b, src + i + 4, 16);
        std::memcpy(&c, src + i + 8, 16);
        std::memcpy(&d, src + i + 12, 16);
        a |= opaque, b |= opaque, c |= opaque, d |= opaque;
        std::memcpy(dst + i, &a, 16);
        std::memcpy(dst + i + 4, &b, 16);
        std::memcpy(dst + i + 8, &c, 16);
        std::memcpy(dst + i + 12, &d, 16);
    }
    for (; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
}

void blendRowScalar(const RowCopyJob& job) {
    auto* dst = static_cast<uint32_t*>(job.dst);
    const auto* src = static_cast<const uint32_t*>(job.src);
    for (int32_t i = 0; i < job.count; ++i) {
        const uint32_t s = src[i], a = s >> 24;
        if (a == 255)
            dst[i] = s;
        else if (a != 0)
            dst[i] = blendWord(s, dst[i]);
    }
}

void blendRowVector(const RowCopyJob& job) {
    auto* dst = static_cast<uint32_t*>(job.dst);
    const auto* src = static_cast<const uint32_t*>(job.src);
    const int32_t n = job.count;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Words4 s4, d4;
        std::memcpy(&s4, src + i, sizeof s4);
        const Words4 alpha = s4 >> 24;
        const Words4 opaque = alpha == 255, clear = alpha == 0;
        if (allSet(opaque)) {
            std::memcpy(dst + i, &s4, sizeof s4);
            continue;
        }
        if (allSet(clear)) continue;
        std::memcpy(&d4, dst + i, sizeof d4);
        Words4 out = blendFour(s4, d4);
        // Alpha 0 keeps the destination, alpha 255 stores the source.
        out = (out & ~clear) | (d4 & clear);
        out = (out & ~opaque) | (s4 & opaque);
        std::memcpy(dst + i, &out, sizeof out);
    }
    for (; i < n; ++i) {
        const uint32_t s = src[i], a = s >> 24;
        if (a == 255)
            dst[i] = s;
        else if (a != 0)
            dst[i] = blendWord(s, dst[i]);
    }
}

int concatMatrixVector(const MATRIX& m, const MATRIX& n, MATRIX& out) {
    MATRIX first = m, second = n;
    return MATRIX::concatVector(first, second, out);
}

} // namespace player
