// The render entry: a distance field over the image, mapped through the two
// cutoffs and the gamma curve to gray coverage or to LCD words.
#pragma once

#include <cstdint>

#include "player/fonts/glyphs/core/CinnabarCore.h"
#include "player/fonts/glyphs/core/DistanceGrid.h"

namespace cinnabar {

// The cutoffs and gamma of a mapping, in fixed, with the ramp's slope.
struct CoverageRamp {
    Fixed lo, hi;
    Fixed gamma;
    Fixed slope;
    uint32_t offset;
};

CoverageRamp coverageRamp(const CinnabarRenderSettings* settings);
int32_t bentCoverage(const CoverageRamp& ramp, uint32_t v);

// 0..255 for a signed distance g: 0 at or below lo, 255 at or above hi,
// linear (or bent by gamma) between.
inline int32_t coverageOf(const CoverageRamp& ramp, Fixed g) {
    if (g <= ramp.lo) return 0;
    if (g >= ramp.hi) return 255;
    // The ramp's fraction as 32 bits: 0 at lo, 2^32 at hi.
    uint32_t v = uint32_t(g) * uint32_t(ramp.slope) + ramp.offset;
    if (ramp.gamma == kFixedOne) return int32_t((v - (v >> 8)) >> 24);
    return bentCoverage(ramp, v);
}

// Clears the image and renders the outline into it. Modes 2, 3 and 4 build
// their grids and distances but write no pixels; any other mode only clears.
void renderGlyphImage(CinnabarCore* core, const ImpOutline* outline, const CinnabarRenderSettings* settings,
                      CinnabarImage* image);

// Writes the image's pixels from the grid for mode 0 (gray) or 1 (LCD).
void mapDistancesToPixels(const DistanceGrid* grid, const CinnabarRenderSettings* settings, int32_t mode,
                          CinnabarImage* image);

} // namespace cinnabar
