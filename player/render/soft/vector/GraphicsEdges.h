// The operations that turn the drawing records of a graphics command list
// into rasterizer input in device subpixels: fill edges through REdge::add
// and strokes through an EdgeBuilder, the line width of line styles, cubic
// curves approximated by quadratics, paths and triangle meshes (textured
// triangles through projective bitmap fills), and the reduced walk that
// measures the exact bounds of older content. The record walk itself is the
// display list's; it keeps the state below across records.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace player {

class CommandListOwner;
class EdgeBuilder;
class GraphicsCommandList;
class GraphicsRecord;
class RColor;
class RasterContext;
class RenderHost;
class EdgeDisplayList;
struct EdgeSink;
struct REdge;
struct GraphicsPathData;

// The scale-9 grid of a node: points mapped into grid space, through the
// matrix of the cell that holds them, and back.
class PointMapper {
public:
    virtual SPOINT map(SPOINT p) const = 0;
    virtual FPOINT map(FPOINT p) const = 0;
    // The drawing matrix concatenated with the grid's, for line widths.
    virtual MATRIX concatenated(const MATRIX& matrix) const = 0;

protected:
    virtual ~PointMapper() = default;
};

// Where a command list's replay puts its output.
struct GraphicsEdgeTarget {
    RenderHost* player = nullptr;
    EdgeDisplayList* displayList = nullptr;
    RasterContext* raster = nullptr;
    REdge** edges = nullptr;
    RColor** colors = nullptr;
    // The owner is a clip mask: its fills become clip fills.
    bool clipMask = false;
};

struct GraphicsEdgeState {
    // Device subpixels, and the scale-9 twin.
    SPOINT current{0, 0};
    SPOINT currentTwin{0, 0};
    // Local twips.
    SPOINT subpathStart{0, 0};
    uint8_t fillEdgesAdded = 0;
    uint8_t closed = 0;
    uint8_t fillActive = 0;
};

struct GraphicsLineState {
    int32_t width = 0;
    int32_t twinWidth = 0;
    int16_t miterLimit = 0;
    int16_t twinMiterLimit = 0;
    uint16_t lineFlags = 0;
    uint8_t lineActive = 0;
    uint8_t lineStyleApplied = 0;
};

// The quadratics that stand for a cubic.
struct QuadList {
    static constexpr int32_t kMaxPoints = 64;
    int32_t count = 0;
    // Control, anchor, control, anchor, …
    FPOINT points[kMaxPoints];
    int32_t lastDepth = -1;
    // The matrix the error is measured in.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// Everything an emitting operation reads and changes.
struct GraphicsEdgeContext {
    MATRIX matrix;
    bool noStroke = false;
    const PointMapper* mapper = nullptr;
    // [0] the fill edges, [1] their scale-9 twins (null without a mapper).
    EdgeSink* fillEdges[2] = {nullptr, nullptr};
    EdgeBuilder* builders[2] = {nullptr, nullptr};
    GraphicsEdgeState* edge = nullptr;
    GraphicsLineState* line = nullptr;
    int32_t* fillCounter = nullptr;
    // The line style's fill and the open area fill.
    RColor* lineFill = nullptr;
    RColor* fill = nullptr;
    // The node's fill list: every fill made here is linked at its front.
    RColor** fillList = nullptr;
    RasterContext* raster = nullptr;
    int32_t contentVersion = 13;
    // The display list's GPU-stroke flag: line flags then count as 0.
    bool gpuStrokes = false;
    // The fills of the last path record, kept by a path that continues it.
    RColor* pathFill = nullptr;
    RColor* pathLineFill = nullptr;

    int32_t sampleFactor() const;
};

namespace GraphicsEdges {

constexpr int32_t kLine = 3;
constexpr int32_t kCurve = 4;

// One line (kind 3) or curve (kind 4) from the current point; control is
// read for curves. Points in local twips. True when the point advanced.
bool emitSegment(int32_t kind, SPOINT control, SPOINT anchor, bool advance, GraphicsEdgeContext& context);
// A cubic record (opcode 5) approximated and emitted as curves.
void emitCubic(const GraphicsRecord& record, GraphicsEdgeContext& context);
// Closes an open fill subpath with a straight segment back to its start.
void closeFillSubpath(GraphicsEdgeContext& context);
// A path record (opcode 10).
void emitPath(const GraphicsRecord& record, const GraphicsPathData& store, GraphicsEdgeContext& context);
// A triangles record (opcode 11).
void emitTriangles(const GraphicsRecord& record, const GraphicsPathData& store, GraphicsEdgeContext& context);
// A copy of source for this walk, linked into the node's fill list and
// numbered; set up for the raster context unless a mapper is present.
RColor* copyFill(const RColor& source, GraphicsEdgeContext& context);
// The stroke width in subpixels (and the scale-9 twin's) of thickness t.
void lineWidth(const PointMapper* mapper, int32_t thickness, uint16_t lineFlags, const MATRIX& matrix,
               int32_t sampleFactor, bool gpuStrokes, int32_t& width, int32_t& twinWidth);

// The inverse a gradient fill paints through: device pixels × 256 to its
// gradient square, under the drawing matrix (local twips to subpixels) and,
// when given, the scale-9 bounds-to-bounds matrix.
void prepareGradientFillMatrix(RColor& fill, RasterContext& raster, const MATRIX& drawing,
                               const MATRIX* boundsToBounds);
// The inverse a bitmap fill paints through: device pixels × 65536 to bitmap
// pixels in 16.16, likewise.
void prepareBitmapFillMatrix(RColor& fill, RasterContext& raster, int32_t contentVersion,
                             const MATRIX& drawing, const MATRIX* boundsToBounds);
// For the fills made by the walk (from the front of the fill list up to
// stop): rebuilds the inverse of gradient and bitmap fills whose two bounds
// are both set, with the matrix that maps the first onto the second, then
// sets every fill up for the raster context.
void prepareFillMatrices(GraphicsEdgeContext& context, const RColor* stop);

} // namespace GraphicsEdges

// The de Casteljau halves of the cubic p.
void splitCubic(const FPOINT p[4], FPOINT left[4], FPOINT right[4]);
// Appends to out the quadratics of the cubic p, every piece split to the
// depth the first piece needs (at most 5: 32 quadratics).
void approximateCubic(const FPOINT p[4], int32_t depth, float tolerance, QuadList& out);

// The exact bounds of a list of content version 9 or lower under matrix
// (device units); empty when nothing is drawn.
void legacyExactBounds(GraphicsCommandList& list, CommandListOwner* owner, const MATRIX& matrix, SRECT& out);

} // namespace player
