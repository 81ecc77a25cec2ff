// The stack painter of spans through which more than one fill shows, and
// the grouped painting of nested blend-mode groups with their colour
// transforms, for whole spans and for single pixels.
#pragma once

#include <cstdint>

#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

class RasterContext;
struct ColorTransformTable;
struct LayerRecord;
struct LevelTransform;
struct Run;

// Paints x0 ≤ x < x1 of the current row through fills[0..n-1] (topmost
// first) and stores the result.
void paintStack(RasterContext& context, int32_t x0, int32_t x1, RColor** fills, int32_t n);
// Composes the layered fills from fills[n-1] upward that share the group at
// level (-1 outermost) into buffer; answers the count of fills left.
int32_t paintGroups(RasterContext& context, RColor** fills, int32_t n, int32_t x0, int32_t x1,
                    WidePixel* buffer, int32_t level);
// The single-pixel twin of paintGroups for pixel x of a run row.
int32_t groupColor(Run* run, RColor** fills, int32_t n, int32_t x, uint32_t cacheKey, WidePixel& colour,
                   int32_t level);
// Composes fills[from] down to fills[0] (topmost) over c at pixel x of a
// run row, single-pixel as the edge pixels are.
WidePixel composePixel(RColor** fills, int32_t from, int32_t x, uint32_t key, WidePixel c);
// The table of the current level; with an iterator the next existing table
// from the iterator's level upward (the iterator advances past it).
const ColorTransformTable* levelTable(const LayerRecord& record, RasterContext* context, int32_t* iterator);
// A run a fill built into `built` composited onto `out`: plain source-over,
// or through the fill's level tables and its blend kind.
void blendFillRun(RColor* fill, WidePixel* built, WidePixel* out, int32_t n);
// Builds every level table of a record, so that bands only read them.
void prepareLevelTables(const LayerRecord& record);
// Frees a level's table.
void releaseLevelTable(LevelTransform& level);

// The colour of a fill at pixel x through its one-pixel cache. Inline, as
// over: the edge pixels of deep stacks call both once a fill a subpixel row.
inline const WidePixel& cachedColour(RColor* fill, int32_t x, uint32_t key) {
    if (fill->cacheKey != key) {
        if (fill->kind != RColor::kSolid) fill->pixelAt(fill, x);
        fill->cacheKey = key;
    }
    return fill->color;
}
// C = F + ((C × (256 − Fa)) >> 8) per lane, 8 bits kept.
inline WidePixel over(const WidePixel& f, const WidePixel& c) {
#if defined(__SSE2__)
    // The kept 8 bits need only bits 8 to 15 of each product, which the
    // low 16 bits of a 16-bit lane multiply hold whatever the lanes.
    const __m128i fv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&f));
    const __m128i cv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c));
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(256), _mm_shufflelo_epi16(fv, 0xFF));
    const __m128i sum = _mm_add_epi16(fv, _mm_srli_epi16(_mm_mullo_epi16(cv, k), 8));
    WidePixel out;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out), _mm_and_si128(sum, _mm_set1_epi16(0xFF)));
    return out;
#else
    const uint32_t k = 256 - f.a;
    return {uint16_t((f.b + ((c.b * k) >> 8)) & 0xFF), uint16_t((f.g + ((c.g * k) >> 8)) & 0xFF),
            uint16_t((f.r + ((c.r * k) >> 8)) & 0xFF), uint16_t((f.a + ((c.a * k) >> 8)) & 0xFF)};
#endif
}

} // namespace player
