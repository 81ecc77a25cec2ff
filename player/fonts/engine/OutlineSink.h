// The outline sink both outline interpreters deliver glyphs to: four segment
// handlers, a bounds-and-area record, and (for the stream sink) the record
// stream of a `GlyphOutline` being filled. The stream sink converts curves on
// the way according to the outline type: 0 records every kind as is, 1 turns
// cubics into quadratics, 2 turns quadratics into cubics, 3 flattens both.
#pragma once

#include <cstdint>

#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/FontAllocator.h"
#include "player/fonts/engine/FontArray.h"

namespace fonts {

enum OutlineSegmentKind : int32_t {
    OutlineMoveTo = 1,
    OutlineLineTo = 2,
    OutlineQuadTo = 3,
    OutlineCubicTo = 4,
};

// One segment: the current point before it (x0, y0) and up to three points.
// A move or line ends at point 1; a quadratic has control 1 and end 2; a
// cubic controls 1 and 2 and end 3. Device space, 16.16.
struct OutlineSegment {
    Fixed x0, y0;
    Fixed x1, y1;
    Fixed x2, y2;
    Fixed x3, y3;
    int32_t kind;
};

// Bounds start inverted (empty); the area accumulator sums x0*y1 - x1*y0 of
// what the producer reports, twice the signed area of the outline.
struct OutlineBounds {
    Fixed xMin, yMin, xMax, yMax;
    int64_t area;
};

// The caller-owned result of an outline request. The buffer holds the record
// stream (a kind word, then the record's points as x, y pairs) and belongs
// to the caller; the engine enlarges it with the scaler's allocator.
struct GlyphOutline {
    Fixed xMin, yMin, xMax, yMax;
    Fixed penX, penY;
    uint32_t moveCount, lineCount, quadCount, cubicCount;
    uint32_t wordCount;
    uint32_t bufferSize;
    uint32_t* buffer;
};

struct OutlineSink;
using OutlineHandler = void (*)(OutlineSink* sink, const OutlineSegment* segment);

struct OutlineSink {
    OutlineHandler moveTo, lineTo, quadTo, cubicTo;
    OutlineBounds bounds;
    FontAllocator* allocator;
    int32_t* err;
    // Stream sink only.
    uint8_t* buffer;
    uint32_t bufferSize;
    uint8_t* cursor;
    uint8_t* end;
    int32_t spilled;
    FontArray spill;
    GlyphOutline* outline;
};

// A placement that only moves points by an origin, flipped along either
// axis at most: the products of a rotation of 1, -1 and 0 with a point, as
// fixedMul makes them, and the origin added, wrapping as 16.16 does.
struct OutlineMove {
    int64_t addX, addY;
    bool flipX, flipY;
    static int64_t signedBy(Fixed v, bool flip) {
        return !flip ? v : v == INT32_MIN ? INT32_MAX : -int64_t(v);
    }
    void apply(Fixed* x, Fixed* y) const {
        *x = wrapFixed(signedBy(*x, flipX) + addX);
        *y = wrapFixed(signedBy(*y, flipY) + addY);
    }
};

void resetBounds(OutlineBounds* bounds);
inline void extendBounds(OutlineBounds* b, Fixed x, Fixed y) {
    if (x < b->xMin) b->xMin = x;
    if (x > b->xMax) b->xMax = x;
    if (y < b->yMin) b->yMin = y;
    if (y > b->yMax) b->yMax = y;
}
void accumulateSignedArea(OutlineBounds* bounds, Fixed x0, Fixed y0, Fixed x1, Fixed y1);
inline bool boundsEmpty(const OutlineBounds* b) {
    return b->xMax < b->xMin || b->yMax < b->yMin;
}

void initStreamSink(OutlineSink* sink, FontAllocator* allocator, int32_t* err);
void releaseStreamSink(OutlineSink* sink);
void beginStreamSink(OutlineSink* sink, GlyphOutline* outline, int32_t type);
// Moves spilled words after the written ones (one reallocation, with
// kOutlineSlack bytes to spare), sets the buffer size, the word count and the
// bounds (all 0 when empty).
constexpr uint32_t kOutlineSlack = 32;
void finishStreamSink(OutlineSink* sink, FontAllocator* allocator, GlyphOutline* outline);

// Records a segment as is: in place while it fits, spilled after that.
void emitOutlineRecord(OutlineSink* sink, const OutlineSegment* segment);

// Approximates a cubic by 1 to 15 quadratics through the sink's quadratic handler.
void cubicToQuadratics(OutlineSink* sink, const OutlineSegment* segment);
// Lines through the sink's line handler; 0 when the curve needs more than
// ten halvings to fit the 16-bit flattener.
int32_t flattenCubic(OutlineSink* sink, const OutlineSegment* segment, int32_t depth);

} // namespace fonts
