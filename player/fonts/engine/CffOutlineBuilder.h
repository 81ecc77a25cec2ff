// Turns the charstring interpreter's drawing calls (font units) into device
// segments for an outline sink: y through the current hint map, x through
// the scale and shear, then the rotation and the device origin. With stem
// darkening (or synthetic bold) every segment is offset sideways by amounts
// that depend on its direction and joined to the next at the intersection
// of their lines, so each segment reaches the sink only when the next one
// is known. Each contour reaches the sink as a move-to at its first
// segment and is closed back to its start.
#pragma once

#include <cstdint>

#include "player/fonts/engine/CffHintMap.h"
#include "player/fonts/engine/OutlineSink.h"

namespace fonts {

// Font units to device pixels: rows (xScale, 0) and (shear, yScale), then
// the rotation rows (cosine, sine) and (-sine, cosine); an oversampling
// factor above 1 widens what produces x.
struct CffGlyphTransform {
    Fixed xScale, shear, yScale;
    Fixed cosine, sine;
    Fixed originX, originY;
    int32_t oversampling; // 0 or 1: none
    // Set: the second rotation row is (r21, r22) as given (a flip is no
    // rotation), and cosine and sine are the first row as given.
    int32_t explicitRows;
    Fixed r21, r22;
};

// What the glyph scaler adds to a run: hinting through the blue zones and
// the darkening offsets (font units), run with reversed directions when the
// contours are wound the other way.
struct CffGlyphStyle {
    int32_t hinting;
    const BlueZones* zones;
    Fixed xDarkening, yDarkening;
    int32_t reversed;
    Fixed yOffset;
};

struct BuilderPoint {
    Fixed x, y;
};

struct OutlineBuilder {
    OutlineSink* sink;
    HintMap active, contourStart, initial;
    FontArray moves;
    Fixed xScale, shear, yScale;
    Fixed r11, r12, r21, r22; // rotation; the first column holds the oversampling
    bool unturned;            // r11 and r22 +-1, r12 and r21 0
    Fixed originX, originY;
    int32_t pendingClose;
    int32_t darkeningActive;
    int32_t firstSegment;
    int32_t hinting;
    int32_t reversed;
    FontArray* hstems;
    FontArray* vstems;
    HintMask* mask;
    Fixed yOffset;
    const BlueZones* zones;
    Fixed xDarkening, yDarkening, joinLimit, snapTolerance;
    BuilderPoint firstOffset, firstSegmentEnd;
    Fixed x, y;
    BuilderPoint device;
    Fixed startX, startY;
    int32_t previousPending;
    int32_t previousKind;        // 2 line, 4 curve
    BuilderPoint previous[4];    // start, then the line end or the curve's three points
    BuilderPoint previousBefore; // the point the segment arrives at its end from
};

// `style` may be null: no hinting, no darkening.
void initOutlineBuilder(OutlineBuilder* b, FontAllocator* allocator, int32_t* err, OutlineSink* sink,
                        const CffGlyphTransform* transform, const CffGlyphStyle* style);
void releaseOutlineBuilder(OutlineBuilder* b);
// The maps record their deferred moves in `moves` (the caller's, kept from
// glyph to glyph) instead of the builder's own array.
void useBuilderMoves(OutlineBuilder* b, FontArray* moves);
// The interpreter's stems and hint mask, read when a map is built.
void attachBuilderHints(OutlineBuilder* b, FontArray* hstems, FontArray* vstems, HintMask* mask);
// A counter mask: its stems' device positions are settled by a map of their own.
void builderCounterMask(OutlineBuilder* b, HintMask* counters);
void builderMoveTo(OutlineBuilder* b, Fixed x, Fixed y);
void builderLineTo(OutlineBuilder* b, Fixed x, Fixed y);
void builderCurveTo(OutlineBuilder* b, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3);
void builderClose(OutlineBuilder* b);

// The parts of the builder tests reach: a point through a map to the
// device, the offset of a segment, and the join of two offset lines.
BuilderPoint transformPoint(OutlineBuilder* b, HintMap* map, Fixed x, Fixed y);
BuilderPoint segmentOffset(OutlineBuilder* b, BuilderPoint from, BuilderPoint to);
bool intersectOffsets(const OutlineBuilder* b, BuilderPoint a0, BuilderPoint a1, BuilderPoint b0,
                      BuilderPoint b1, BuilderPoint* out);

} // namespace fonts
