// The signed distance field of a glyph: every sample of a grid laid over
// the image gets minus its distance in pixels to the outline, within a band
// as wide as the larger cutoff, and the samples inside the outline (non-zero
// winding) then have their sign flipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/fonts/glyphs/core/CinnabarCore.h"
#include "player/fonts/glyphs/core/LineOutline.h"
#include "player/fonts/glyphs/core/RasterFixed.h"

namespace cinnabar {

// Far outside: what every sample starts at and keeps beyond the band.
constexpr Fixed kFarOutside = -128 * kFixedOne;
// The largest half-width a stroke is measured with.
constexpr Fixed kMaxStrokeHalfWidth = 108 * kFixedOne;

// Sample (i, j) lies at (i sx, j sy) pixels; mx, my are samples per pixel.
struct DistanceGrid {
    int32_t gw, gh;
    Fixed sx, sy;
    Fixed mx, my;
    Fixed* samples; // gw x gh, row 0 first
};

// A grid and its samples in one block, every sample far outside; null when
// memory runs out.
DistanceGrid* newDistanceGrid(int32_t gw, int32_t gh, Fixed sx, Fixed sy, Fixed mx, Fixed my);
void freeDistanceGrid(DistanceGrid* grid);

// The band half-width: the larger magnitude of the two cutoffs.
Fixed distanceBand(const CinnabarRenderSettings* settings);

// The distance pass: segment bands, then vertex discs (at every segment end;
// stroke outlines also at the start of every contour). Nothing for a band of 0.
void computeDistances(const LineOutline* outline, const CinnabarRenderSettings* settings, DistanceGrid* grid);
// The disc of half-width g around vertex (vx, vy) (pixels).
void addVertexDistances(Fixed vx, Fixed vy, DistanceGrid* grid, Fixed g);
// Flips the sign of every sample inside the outline by the non-zero rule.
// Contours are not closed implicitly.
void applyWinding(const LineOutline* outline, DistanceGrid* grid);

// The whole field as floats over a w x h grid on which the unit square of
// normalised coordinates spans the larger side: for the font analysis. A
// null outline zero-fills the output; a failed preparation leaves it.
void renderDistanceFloats(CinnabarCore* core, const ImpOutline* outline, float band, float* out, int32_t w,
                          int32_t h);

} // namespace cinnabar
