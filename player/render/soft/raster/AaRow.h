// Anti-aliased row painting: a pixel row's runs become pixels, whole pixels
// of a run with its colour averaged over the subpixel rows, partly covered
// pixels with the area-weighted sum of every run that touches them.
#pragma once

#include <climits>
#include <cstdint>

#include "player/render/soft/raster/WidePixel.h"

namespace player {

class RasterContext;
class RColor;
struct Run;

// A colour summed over subpixel rows or pixel areas: four 32-bit lanes b, g,
// r, a, kept as the pairs b | g << 32 and r | a << 32, so that a sum or a
// weighted sum takes two 64-bit operations. A lane's sum stays far below
// 2^32 (255 × 16 rows × 16 subpixels at most), so no carry crosses a pair.
struct LaneSum {
    uint64_t bg = 0, ra = 0;

    static LaneSum of(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
        return {uint64_t(b) | uint64_t(g) << 32, uint64_t(r) | uint64_t(a) << 32};
    }
    uint32_t b() const { return uint32_t(bg); }
    uint32_t g() const { return uint32_t(bg >> 32); }
    uint32_t r() const { return uint32_t(ra); }
    uint32_t a() const { return uint32_t(ra >> 32); }
    void add(const LaneSum& c, uint32_t weight) {
        bg += c.bg * weight;
        ra += c.ra * weight;
    }
    // shifted(shift) as a 32-bit pixel, for shifts up to 24: each pair
    // shifted at once, its two low bytes masked and brought together.
    uint32_t shiftedArgb(int32_t shift) const {
        constexpr uint64_t kLowBytes = 0x000000FF000000FFull;
        const uint64_t lo = (bg >> shift) & kLowBytes, hi = (ra >> shift) & kLowBytes;
        return uint32_t(lo | lo >> 24) | uint32_t(hi | hi >> 24) << 16;
    }
    // Each lane shifted right, its low byte kept.
    WidePixel shifted(int32_t shift) const {
        return {uint16_t((b() >> shift) & 0xFF), uint16_t((g() >> shift) & 0xFF),
                uint16_t((r() >> shift) & 0xFF), uint16_t((a() >> shift) & 0xFF)};
    }
};

// The edge pixel being accumulated by paintAaRow.
struct PixelAccumulator {
    RasterContext* context = nullptr;
    LaneSum sum;
    int32_t pixelX = -32000;
    int32_t row = 0;
    int32_t firstPixel = 0;
    int32_t lastPixel = 0;
    // The context's factor shift, and whether it averages in linear light.
    int32_t shift = 0;
    bool linear = false;
    // The row an edge pixel may be stored into as a 32-bit word without
    // its destination (pixel x at word x + wordOffset), when the surface is
    // 32-bit and the sums are in sRGB; null otherwise. With compositing,
    // only opaque pixels are.
    uint8_t* words = nullptr;
    int64_t wordOffset = 0;
    bool composite = false;
};

// Paints pixel row currentRow >> log2(aaFactor) from the runs of the spans
// its subpixel rows recorded (RowRuns) and ends the pixel row. Factors 8
// and 16 honour linearLight.
void paintAaRow(RasterContext& context);
// The colour a stack whose top fill is opaque shows at pixel x (key: the
// pixel's cache key), as the lanes a pixel's samples sum: the fill's colour
// made opaque unless it clears.
LaneSum opaqueColourLanes(RColor* fill, int32_t x, uint32_t key);
// Pixel x of the run summed over its recorded subpixel rows.
LaneSum runColour(Run& run, int32_t x, int32_t row);
void flushPixel(PixelAccumulator& accumulator);
void writePixel(RasterContext& context, int32_t x, WidePixel colour);

// Colour lanes of a premultiplied pixel into linear light (alpha kept), and
// a sum of linear pixels shifted back into sRGB.
WidePixel linearFromSrgb(WidePixel p);
WidePixel srgbFromLinear(const LaneSum& sum, int32_t shift);

} // namespace player
