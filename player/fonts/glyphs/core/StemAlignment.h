// Stem alignment (fit type 3): before curves are flattened, the transformed
// outline points are moved so that horizontal and vertical stems have their
// edges on pixel boundaries and keep a usable width, and stroke outlines
// have their horizontal and vertical strokes on pixel centres with a
// whole-pixel width. The rest of every contour follows by interpolation.
#pragma once

#include <cstdint>
#include <vector>

#include "player/fonts/glyphs/core/RasterFixed.h"

namespace cinnabar {

// A transformed outline record: render coordinates in pixels (pixel centres
// on whole numbers), fixed point.
struct StemRecord {
    int32_t tag;
    Fixed x, y, cx, cy;
};

// The stems an alignment placed: the records whose points form the lower
// (left) and the upper (right) edge, the stem's width before and after, and
// whether some of its points had already been moved by another stem (which
// keeps them where it put them).
struct AlignedStem {
    bool vertical;
    std::vector<int32_t> lowerRecords, upperRecords;
    Fixed width, alignedWidth;
    bool shared;
};

// Filled outlines: 1, or 0 when memory runs out, the first record is not a
// move or the outline has no points. Works in place; lists the stems it
// placed when asked.
int32_t alignStems(StemRecord* records, int32_t count, Fixed pixelsPerEm,
                   std::vector<AlignedStem>* placed = nullptr);

// Stroke outlines: the strokes' lines and the stroke width (in and out);
// (x0, y0) and (x1, y1) are the transformed corners of the normalised box.
// 1, or 0 for null records, a count that is not positive or no memory.
int32_t alignStrokes(StemRecord* records, int32_t count, Fixed* strokeWidth, Fixed x0, Fixed y0, Fixed x1,
                     Fixed y1);

} // namespace cinnabar
