// What a paint sets up once and each of its render bands is given whole.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/raster/RowTarget.h"

namespace player {

class BitmapSurface;
class RColor;
class RenderHost;
class RasterContext;
struct REdge;

// Paints pixels x0 ≤ x < x1 of the current row through fills[0..n-1],
// topmost first.
using StackPainterFunction = void (*)(RasterContext& context, int32_t x0, int32_t x1, RColor** fills,
                                      int32_t n);

// What a paint sets up once and each of its render bands is given as a
// whole: the sample factor and quality, the surface and its rows, the clip,
// the edge buckets and the row operations. What a band keeps of its own
// (the fill stack, the active edges, the allocators, its rows) stays in the
// raster context.
struct RasterPaintState {
    REdge** rowBuckets = nullptr;
    int32_t bucketCapacity = 0;
    int32_t rowCount = 0;
    uint8_t floatEdges = 0;
    int32_t aaFactor = 2;
    int32_t qualityCode = 0;
    uint8_t dither = 1;
    uint8_t linearLight = 0;
    // Bit 0: bitmap fills may smooth.
    uint8_t bitmapFlags = 0;
    // Allows the area average when bitmaps are minified.
    uint8_t highQuality = 0;
    int32_t shapeSequence = 0;
    uint8_t composite = 0;
    uint8_t hasEdges = 0;
    uint8_t nothingToPaint = 1;
    uint8_t mirrorPaint = 0;
    BitmapSurface* surface = nullptr;
    int32_t surfaceAux = 0;
    SRECT clip{0, 0, 0, 0};
    SRECT bounds{0, 0, 0, 0};
    RenderHost* player = nullptr;
    int32_t contentVersion = 0;
    int32_t maxStack = 24;
    uint8_t bottomUp = 0;
    uint8_t opaqueLoad = 0;
    uint8_t* pixels = nullptr;
    int64_t rowBytes = 0;
    int32_t format = 2;
    int32_t surfaceHeight = 0;
    int32_t xOffset = 0;
    RowStoreFunction storeRow = nullptr;
    RowLoadFunction loadRow = nullptr;
    uint8_t displayFlag = 0;
    // A subpixel row whose edges are in the order of the row before takes
    // that row's crossings; off, every row is crossed edge by edge, which
    // the rows taken so must equal.
    uint8_t replayRows = 1;
    // A paint of one opaque solid outline over the opaque background sums
    // each pixel's samples of the outline straight from the edges' crossings
    // (paintCoverageRows); off, it goes through the fill stack and the runs,
    // whose pixels these must equal.
    uint8_t coverageRows = 1;
    // The outline's fill and the background of such a paint, as the main
    // context sees them (chooseCoverageRows); null for any other paint.
    RColor* coverageFill = nullptr;
    RColor* coverageBackground = nullptr;
    // The destination row the painters write to; setRow points it.
    RowTarget target;
    // Paints translucent and blended stacks of non-anti-aliased spans
    // (paintStack; tests may record the calls instead).
    StackPainterFunction stackPainter = nullptr;
};

} // namespace player
