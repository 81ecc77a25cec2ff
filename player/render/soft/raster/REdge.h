// Rasterizer edges: pieces of outline segments, monotonic in y, stored top
// to bottom with the direction of the segment they came from, pushed on the
// edge list of an EdgeSink. Coordinates are device subpixels.
#pragma once

#include <cstdint>

#include "player/geometry/CurveSegment.h"
#include "player/geometry/MATRIX.h"

namespace player {

class RColor;
class RasterContext;
class RenderHost;

// What edge building needs of the display list that owns a paint; the
// display list implements it (this floor sits below it).
class EdgeDisplayList {
public:
    virtual ~EdgeDisplayList() = default;
    // Edges keep their drawn orientation unsplit (the GPU tessellator takes
    // them); default-style solid strokes go to the GPU unstroked.
    virtual bool gpuEdges() const = 0;
    // Every stroke goes to the GPU unstroked.
    virtual bool gpuStrokes() const = 0;
    // The list's raster context, or null.
    virtual RasterContext* rasterContext() const = 0;
};

struct REdge {
    // Inside-state rules.
    static constexpr uint8_t kRuleTwoFills = 0;
    static constexpr uint8_t kRuleEvenOdd = 1;
    static constexpr uint8_t kRuleWinding = 2;

    REdge* next = nullptr;
    REdge* rowNext = nullptr;
    RColor* fill1 = nullptr;
    RColor* fill2 = nullptr;
    int32_t x1 = 0, y1 = 0, cx = 0, cy = 0, x2 = 0, y2 = 0;
    uint8_t isStraight = 0;
    uint8_t rule = 0;
    int8_t direction = 0;
    // How the edge's memory was had: alone, or as an entry of a block that
    // compact made (the block's first entry frees it).
    uint8_t storage = kAlone;
    int16_t tag = 0;

    static constexpr uint8_t kAlone = 0;
    static constexpr uint8_t kInBlock = 1;
    static constexpr uint8_t kBlockStart = 2;

    // Adds the pieces of segment to the sink's list.
    static void add(struct EdgeSink& sink, const SCURVE& segment);
    // Frees every edge of a list made by add or compact.
    static void freeList(REdge* head);
    // The list's edges moved into one block laid out in the order a raster
    // context's row walk reads them, the list's links unchanged, for a list
    // kept from paint to paint; the old edges are freed. A list already in a block, or one whose block
    // cannot be had, comes back as it was. No raster context may hold the
    // list's edges in its rows.
    static REdge* compact(REdge* head);
};

struct EdgeSink {
    static constexpr uint8_t kMeasureOnly = 1;
    static constexpr uint8_t kStrokeBounds = 2;
    static constexpr uint8_t kPaintFillBounds = 4;
    static constexpr uint8_t kAllFillBounds = 8;

    int32_t contentVersion = 0;
    uint8_t boundsFlags = 0;
    MATRIX boundsMatrix;
    uint8_t useBoundsMatrix = 0;
    RenderHost* player = nullptr;
    EdgeDisplayList* displayList = nullptr;
    RColor* fill1 = nullptr;
    RColor* fill2 = nullptr;
    uint8_t rule = 0;
    int16_t tag = 0;
    REdge** listHead = nullptr;
    int32_t depth = 0;

    EdgeSink() = default;
    // The display list's set-up: content version from the player, no bounds
    // measuring, identity bounds matrix, no fills, depth 0.
    EdgeSink(RenderHost* player, EdgeDisplayList* displayList, REdge** listHead);
    void setup(RenderHost* player, EdgeDisplayList* displayList, REdge** listHead);
};

} // namespace player
