// Turns the charstring interpreter's drawing calls (font units) into device
// segments for an outline sink: x through the scale and shear, y through the
// y scale, then the rotation and the device origin. Each contour reaches the
// sink as a move-to at its first segment and is closed with a line back to
// its start when it does not end there.
#pragma once

#include <cstdint>

#include "player/fonts/engine/OutlineSink.h"

namespace fonts {

// Font units to device pixels: rows (xScale, 0) and (shear, yScale), then
// the rotation rows (cosine, sine) and (-sine, cosine).
struct CffGlyphTransform {
    Fixed xScale, shear, yScale;
    Fixed cosine, sine;
    Fixed originX, originY;
};

struct CffOutlineBuilder {
    OutlineSink* sink;
    CffGlyphTransform transform;
    int32_t pendingClose;
    int32_t firstSegment;
    Fixed x, y;           // current point, font units
    Fixed startX, startY; // the contour's start, font units
    Fixed deviceX, deviceY;
};

void initOutlineBuilder(CffOutlineBuilder* b, OutlineSink* sink, const CffGlyphTransform* transform);
void builderMoveTo(CffOutlineBuilder* b, Fixed x, Fixed y);
void builderLineTo(CffOutlineBuilder* b, Fixed x, Fixed y);
void builderCurveTo(CffOutlineBuilder* b, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3);
void builderClose(CffOutlineBuilder* b);

} // namespace fonts
