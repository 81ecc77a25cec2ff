#include "player/render/soft/glyph/GlyphFill.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/render/soft/glyph/GlyphGamma.h"
#include "player/render/soft/glyph/GlyphLanes.h"
#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/raster/BlendKinds.h"
#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"

namespace player {

namespace {

constexpr int32_t kMaskSpanLimit = 32767;

GlyphRun* runOf(RColor* fill) {
    return fill && (fill->kind == RColor::kGlyphRun || fill->kind == RColor::kGlyphMask)
               ? static_cast<GlyphRun*>(fill->data)
               : nullptr;
}

inline void maskOver(WidePixel& p, int32_t k, const int32_t* c) {
    p.b = glyphOverLane(p.b, k, c[0], c[3]);
    p.g = glyphOverLane(p.g, k, c[1], c[3]);
    p.r = glyphOverLane(p.r, k, c[2], c[3]);
    p.a = glyphOverLane(p.a, k, c[3], c[3]);
}

void maskOverScalar(WidePixel* p, const uint8_t* k, int64_t count, const int32_t* c) {
    for (int64_t i = 0; i < count; ++i)
        if (k[i]) maskOver(p[i], k[i], c);
}

void maskOverScalar(uint32_t* p, const uint8_t* k, int64_t count, const int32_t* c) {
    for (int64_t i = 0; i < count; ++i)
        if (k[i]) {
            WidePixel w = WidePixel::fromArgb(p[i]);
            maskOver(w, k[i], c);
            p[i] = w.toArgb();
        }
}

#if defined(__SSE2__)
// The plain composition two pixels to a register, four a step. The floor of
// k × d / 256, with k the coverage (0 to 255) and d = C − ((α × P) >> 8)
// (−255 to 255), is the high half of (128 k) × (2 d): both factors fit a
// 16-bit lane and their product is 256 k d, so one multiply gives the
// per-lane result.
struct MaskLanes {
    // The lanes of a colour word: blue, green, red, alpha from the low byte.
    explicit MaskLanes(uint32_t argb) {
        const __m128i once = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(argb)), _mm_setzero_si128());
        colour = _mm_unpacklo_epi64(once, once);
        const __m128i a = _mm_shufflelo_epi16(once, 0xFF);
        alpha = _mm_unpacklo_epi64(a, a);
    }
    // Two pixels of 0–255 lanes at coverages k128 (128 k per lane), so
    // coverage 0 gives them back unchanged.
    __m128i compose(__m128i k128, __m128i px) const {
        return _mm_min_epi16(_mm_max_epi16(composeUnclamped(k128, px), _mm_setzero_si128()),
                             _mm_set1_epi16(255));
    }
    // The same before the clamp to 0–255 (a saturating pack to bytes
    // clamps the same way).
    __m128i composeUnclamped(__m128i k128, __m128i px) const {
        const __m128i d = _mm_sub_epi16(colour, _mm_srli_epi16(_mm_mullo_epi16(px, alpha), 8));
        return _mm_add_epi16(px, _mm_mulhi_epi16(k128, _mm_add_epi16(d, d)));
    }
    // The coverages of n pixels, each repeated over its four lanes.
    static __m128i spread(uint32_t bytes) {
        const __m128i kv =
            _mm_slli_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(bytes)), _mm_setzero_si128()), 7);
        return _mm_unpacklo_epi16(kv, kv);
    }
    __m128i colour, alpha;
};

void maskOverVector(WidePixel* p, const uint8_t* k, int64_t count, const int32_t* c, uint32_t argb) {
    const MaskLanes lanes(argb);
    auto compose = [&](__m128i k128, WidePixel* at) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), lanes.compose(k128, px));
    };
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32_t quad;
        std::memcpy(&quad, k + i, 4);
        if (!quad) continue;
        const __m128i kv = MaskLanes::spread(quad);
        compose(_mm_unpacklo_epi32(kv, kv), p + i);
        compose(_mm_unpackhi_epi32(kv, kv), p + i + 2);
    }
    for (; i + 2 <= count; i += 2) {
        uint16_t pair;
        std::memcpy(&pair, k + i, 2);
        const __m128i kv = MaskLanes::spread(pair);
        compose(_mm_unpacklo_epi32(kv, kv), p + i);
    }
    if (i < count && k[i]) maskOver(p[i], k[i], c);
}

// The same on stored 32-bit pixels: their bytes widened to the lanes above
// and packed back (the lanes stay within 0–255, so the pack is exact).
// Coverage 0 leaves a pixel as it is, so no quad is tested (the masks'
// zeros fall at random and the tests were mispredicted); a run of four or
// more ends on the quad that ends with it, composed from the pixels as
// they were before any store, so that the pixels it shares with the quad
// before get the same values twice.
void maskOverVector(uint32_t* p, const uint8_t* k, int64_t count, const int32_t*, uint32_t argb) {
    const MaskLanes lanes(argb);
    const __m128i zero = _mm_setzero_si128();
    auto quadAt = [&](int64_t i) {
        uint32_t quad;
        std::memcpy(&quad, k + i, 4);
        const __m128i kv = MaskLanes::spread(quad);
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i lo = lanes.composeUnclamped(_mm_unpacklo_epi32(kv, kv), _mm_unpacklo_epi8(px, zero));
        const __m128i hi = lanes.composeUnclamped(_mm_unpackhi_epi32(kv, kv), _mm_unpackhi_epi8(px, zero));
        return _mm_packus_epi16(lo, hi);
    };
    if (count >= 4) {
        const __m128i last = quadAt(count - 4);
        for (int64_t i = 0; i + 4 < count; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), quadAt(i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + count - 4), last);
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        const __m128i kv = MaskLanes::spread(k[i]);
        const __m128i px = _mm_cvtsi32_si128(int32_t(p[i]));
        const __m128i out = lanes.composeUnclamped(_mm_unpacklo_epi32(kv, kv), _mm_unpacklo_epi8(px, zero));
        p[i] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
    }
}
#endif

// The gamma-correct composition of one pixel.
void maskGamma(WidePixel& p, int32_t k, const int32_t* c, const GlyphGammaTables& t, const uint8_t* curve) {
    if (p.a < 255) {
        maskOver(p, curve[k], c);
        return;
    }
    p.b = glyphGammaLane(t, p.b, k, c[0], c[3]);
    p.g = glyphGammaLane(t, p.g, k, c[1], c[3]);
    p.r = glyphGammaLane(t, p.r, k, c[2], c[3]);
}

void maskGamma(uint32_t& p, int32_t k, const int32_t* c, const GlyphGammaTables& t, const uint8_t* curve) {
    WidePixel w = WidePixel::fromArgb(p);
    maskGamma(w, k, c, t, curve);
    p = w.toArgb();
}

// Pixel is WidePixel for a wide row or uint32_t for stored 32-bit pixels.
template <typename Pixel>
void composeMask(const GlyphEntry& g, int32_t y, int32_t x0, int32_t x1, Pixel* row, bool vector) {
    const GlyphBitmap* b = g.bitmap;
    if (!b || b->format != GlyphBitmap::kMask8 || !b->pixels) return;
    if (y < g.top || int64_t(y) - g.top >= b->height) return;
    const uint8_t* mask = b->maskRow(b->height - 1 - (y - g.top));
    const int64_t o = int64_t(g.left) - x0;
    const int64_t first = std::max<int64_t>(o, 0);
    const int64_t column = std::max<int64_t>(-o, 0);
    const int64_t count = std::min<int64_t>(b->width - column, int64_t(x1 - x0) - first);
    if (count <= 0) return;
    const int32_t c[4] = {int32_t(g.color & 0xFF), int32_t((g.color >> 8) & 0xFF),
                          int32_t((g.color >> 16) & 0xFF), int32_t(g.color >> 24)};
    const uint8_t* k = mask + column;
    Pixel* p = row + first;
    if (!g.gamma) {
#if defined(__SSE2__)
        if (vector) {
            maskOverVector(p, k, count, c, g.color);
            return;
        }
#endif
        maskOverScalar(p, k, count, c);
        return;
    }
    const GlyphGammaTables& t = glyphGammaTables();
    const uint8_t* curve = contrastCurve(t, g.contrast);
    for (int64_t i = 0; i < count; ++i)
        if (k[i]) maskGamma(p[i], k[i], c, t, curve);
}

template <typename Pixel>
void composeGlyphMasks(GlyphRun& run, RColor* fill, int32_t x0, int32_t x1, Pixel* row) {
    if (x0 >= kMaskSpanLimit || x1 <= x0 || !row) return;
    const int32_t y = fill && fill->raster ? fill->raster->pixelRow : 0;
    run.selectRow(y);
    if (run.activeCount == 0) return;
    const bool vector = rasterVectorFlag();
    for (int32_t i = run.spanCursor(x0, 0); run.active[i].entry; ++i) {
        const GlyphEntry& g = *run.active[i].entry;
        if (g.left >= x1) return;
        composeMask(g, y, x0, x1, row, vector);
    }
}

bool prepareGlyphFill(RColor& fill, RasterContext& raster) {
    auto* run = static_cast<GlyphRun*>(fill.data);
    if (!run) return false;
    if (!run->globals) run->globals = raster.globals;
    if (fill.kind == RColor::kGlyphRun) {
        fill.buildRow = GlyphFill::buildRow;
        fill.pixelAt = GlyphFill::pixelAt;
    } else {
        fill.buildRow = GlyphMaskFill::buildRow;
        fill.pixelAt = GlyphMaskFill::pixelAt;
        fill.composeRow32 = GlyphMaskFill::composeRow32;
    }
    // Glyphs compose over what is below them: the scan converter must never
    // take them for an opaque span.
    if (fill.blend == 0) fill.blend = 1;
    return true;
}

void releaseGlyphFill(RColor& fill) {
    if (GlyphRun* run = runOf(&fill)) run->releaseBitmaps();
}

void* createGlyphRun() {
    return new GlyphRun();
}

void destroyGlyphRun(void* data) {
    delete static_cast<GlyphRun*>(data);
}

void* glyphRunForBand(const RColor& fill, RasterContext& band) {
    const auto* run = static_cast<const GlyphRun*>(fill.data);
    if (!run || !band.tempAllocator) return nullptr;
    void* storage = band.tempAllocator->allocate(sizeof(GlyphRun));
    return storage ? GlyphRun::copyForBand(storage, &band, *run) : nullptr;
}

void glyphShapeAdded(RColor& fill) {
    if (GlyphRun* run = runOf(&fill)) run->sortIndex();
}

const RColorKindOps kGlyphOps{createGlyphRun,   destroyGlyphRun, prepareGlyphFill,
                              releaseGlyphFill, glyphRunForBand, glyphShapeAdded};

} // namespace

void paintGlyphMasks(GlyphRun& run, RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    composeGlyphMasks(run, fill, x0, x1, row);
}

void paintGlyphMasks(GlyphRun& run, RColor* fill, int32_t x0, int32_t x1, uint32_t* row) {
    composeGlyphMasks(run, fill, x0, x1, row);
}

namespace GlyphFill {

void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    GlyphRun* run = runOf(fill);
    if (!run) return;
    if (isPlainBlend(fill->blend) && !fill->layers) {
        run->paintSpan(fill, x0, x1, row);
        return;
    }
    // Inside groups and for blend kinds the glyphs are a source of their own,
    // composed through the level tables and the blend kind.
    const int32_t n = std::min(x1 - x0, kMaxRun);
    if (n <= 0) return;
    alignas(16) WidePixel buffer[kMaxRun];
    std::memset(static_cast<void*>(buffer), 0, size_t(n) * sizeof(WidePixel));
    run->paintSpan(fill, x0, x0 + n, buffer, true);
    blendFillRun(fill, buffer, row, n);
}

void pixelAt(RColor* fill, int32_t x) {
    GlyphRun* run = runOf(fill);
    if (!run) return;
    if (isPlainBlend(fill->blend) && !fill->layers) {
        run->paintSpan(fill, x, x + 1, &fill->color);
        return;
    }
    fill->color = {0, 0, 0, 0};
    run->paintSpan(fill, x, x + 1, &fill->color, true);
}

void registerKind() {
    RColor::registerKind(RColor::kGlyphRun, &kGlyphOps);
    RColor::registerKind(RColor::kGlyphMask, &kGlyphOps);
}

} // namespace GlyphFill

namespace GlyphMaskFill {

void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    GlyphRun* run = runOf(fill);
    if (!run) return;
    if (isPlainBlend(fill->blend) && !fill->layers) {
        paintGlyphMasks(*run, fill, x0, x1, row);
        return;
    }
    // Blend kinds and groups: the masks over transparency, then through the
    // level tables and the blend kind onto the row.
    const int32_t n = std::min(x1 - x0, kMaxRun);
    if (n <= 0) return;
    alignas(16) WidePixel buffer[kMaxRun];
    std::memset(static_cast<void*>(buffer), 0, size_t(n) * sizeof(WidePixel));
    paintGlyphMasks(*run, fill, x0, x0 + n, buffer);
    blendFillRun(fill, buffer, row, n);
}

void pixelAt(RColor* fill, int32_t x) {
    fill->color = {0, 0, 0, 0};
    if (GlyphRun* run = runOf(fill)) paintGlyphMasks(*run, fill, x, x + 1, &fill->color);
}

void composeRow32(RColor* fill, int32_t x0, int32_t x1, uint32_t* row) {
    if (GlyphRun* run = runOf(fill)) paintGlyphMasks(*run, fill, x0, x1, row);
}

} // namespace GlyphMaskFill

} // namespace player
