// An ImpOutline brought into render coordinates (pixels, fixed point) and
// reduced to straight lines: what the distance and winding passes walk.
#pragma once

#include <cstdint>

#include "player/fonts/glyphs/core/CinnabarCore.h"
#include "player/fonts/glyphs/core/RasterFixed.h"

namespace cinnabar {

struct LinePoint {
    int32_t tag; // kPathMove or kPathLine
    Fixed x, y;
};

// One block: this header, then the records.
struct LineOutline {
    int32_t type;
    Fixed strokeWidth; // render units for stroke outlines, 0 for filled ones
    int32_t count;
    LinePoint* records;
};

// Transforms the outline by the settings' matrix, aligns stems for fit type 3
// and flattens every quadratic curve into 1 to 121 lines by
// its bend. Null when memory runs out, the outline lacks its magic or stem alignment fails. Tags other than
// move, line and curve start a new contour (a move), so that no pass draws from an unknown record.
LineOutline* prepareLineOutline(CinnabarCore* core, const ImpOutline* outline,
                                const CinnabarRenderSettings* settings);
void freeLineOutline(LineOutline* outline);

// The segment count of a curve from (x0, y0) over (cx, cy) to (x1, y1):
// floor(sqrt(5 L)) + 1 for the distance L in pixels of the control point from
// the chord's midpoint, at most 121.
int32_t curveSegmentCount(Fixed x0, Fixed y0, Fixed cx, Fixed cy, Fixed x1, Fixed y1);

} // namespace cinnabar
