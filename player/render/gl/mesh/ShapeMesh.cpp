#include "player/render/gl/mesh/ShapeMesh.h"

#include <algorithm>
#include <atomic>

#include "player/render/soft/vector/GpuStyles.h"

namespace player {

namespace {

// Splits of one edge nest at most this deep; past it the control point is
// pulled into the end points' box (every split halves the edge, so only
// degenerate rounding gets here).
constexpr int32_t kMaxSplitDepth = 40;

// Stores an owned style at index (equal to the length: appended), deleting
// the one it replaces; an index past the end is refused.
template <class Style>
bool storeStyle(MeshArray<Style*>& table, uint32_t index, Style* style) {
    if (index > table.length) return false;
    if (index == table.length) {
        table.push(style);
        return true;
    }
    if (table[index] != style) delete table[index];
    table[index] = style;
    return true;
}

} // namespace

uint64_t nextMeshStamp() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

ShapeMesh::~ShapeMesh() {
    for (MeshFillRegion* region : regions) delete region;
    for (MeshStroke* stroke : strokes) delete stroke;
    for (GPUFill* fill : fillStyles) delete fill;
    for (GPULineStyle* line : lineStyles) delete line;
    delete pointBuffer;
    delete normalBuffer;
}

bool ShapeMesh::setFillStyle(uint32_t index, GPUFill* fill) {
    return storeStyle(fillStyles, index, fill);
}

bool ShapeMesh::setLineStyle(uint32_t index, GPULineStyle* line) {
    return storeStyle(lineStyles, index, line);
}

void ShapeMesh::compact() {
    edges.compact();
    points.compact();
    normals.compact();
    regions.compact();
    for (MeshFillRegion* region : regions) {
        region->edgeIndices.compact();
        region->triangles.compact();
        region->trapezoids.compact();
        region->fan.compact();
    }
    strokes.compact();
    for (MeshStroke* stroke : strokes)
        if (stroke) stroke->compact();
}

uint32_t ShapeMesh::memorySize() const {
    uint64_t size = 112 + 32ull * edges.capacity + 4ull * regions.capacity +
                    8ull * (uint64_t(points.capacity) + normals.capacity) + 4ull * strokes.capacity;
    for (const MeshFillRegion* region : regions)
        size += 756 + 48ull * region->trapezoids.capacity + 4ull * region->triangles.capacity +
                4ull * region->edgeIndices.capacity + 8ull * region->fan.capacity;
    for (const MeshStroke* stroke : strokes)
        if (stroke)
            size += 56 + 4ull * stroke->joins.capacity +
                    4ull * (uint64_t(stroke->triangles.capacity) + stroke->lineIndices.capacity +
                            stroke->edgeIndices.capacity);
    return uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu));
}

void ShapeMesh::useClientArrays() {
    clientArrays = 1;
    delete pointBuffer;
    delete normalBuffer;
    pointBuffer = normalBuffer = nullptr;
}

bool ShapeMesh::hasStrokes() const {
    for (const MeshStroke* stroke : strokes)
        if (stroke) return true;
    return false;
}

void ShapeMesh::markFanOnlyEdges() {
    for (const MeshFillRegion* region : regions)
        if (region->drawnByStencil())
            for (uint32_t index : region->edgeIndices)
                if (!(edges[index].flags & MeshEdge::kStroked)) edges[index].flags |= MeshEdge::kFanOnly;
    for (const MeshFillRegion* region : regions)
        for (const MeshTrapezoid& z : region->trapezoids) {
            edges[uint32_t(z.lowerEdge)].flags &= uint16_t(~MeshEdge::kFanOnly);
            edges[uint32_t(z.upperEdge)].flags &= uint16_t(~MeshEdge::kFanOnly);
        }
}

void ShapeMesh::addEdge(const MeshEdge& edge, MeshFillRegion* region0, MeshFillRegion* region1,
                        MeshStroke* stroke, bool wideSplit) {
    addMonotone(edge, region0, region1, stroke, wideSplit, 0);
}

void ShapeMesh::addMonotone(MeshEdge e, MeshFillRegion* region0, MeshFillRegion* region1, MeshStroke* stroke,
                            bool wideSplit, int32_t depth) {
    if (e.x1 < e.x0 || (e.x1 == e.x0 && e.y1 < e.y0)) e.reverse();
    if (!e.straight()) e.classify();
    if (!e.straight()) {
        const bool xOut = e.cx < e.x0 || e.cx > e.x1;
        const bool yOut = e.cy < std::min(e.y0, e.y1) || e.cy > std::max(e.y0, e.y1);
        if (xOut || yOut) {
            if (depth >= kMaxSplitDepth) {
                e.cx = std::clamp(e.cx, e.x0, e.x1);
                e.cy = std::clamp(e.cy, std::min(e.y0, e.y1), std::max(e.y0, e.y1));
                e.classify();
                registerEdge(e, region0, region1, stroke);
                return;
            }
            const int64_t p0 = xOut ? e.x0 : e.y0, c = xOut ? e.cx : e.cy, p1 = xOut ? e.x1 : e.y1;
            const int64_t denominator = 2 * c - p1 - p0;
            const int64_t t = denominator ? (c - p0) * 65536 / denominator : -1;
            if (denominator == 0 || t < 1 || t > 0xFFFF) {
                // The extremum rounds onto an end: forced monotone.
                if (xOut) {
                    e.flags |= MeshEdge::kStraight;
                    e.cx = t == 0 ? e.x0 : e.x1;
                } else {
                    e.cy = t == 0 ? e.y0 : e.y1;
                }
                addMonotone(e, region0, region1, stroke, wideSplit, depth + 1);
                return;
            }
            MeshEdge first, second;
            e.splitAt(int32_t(t), wideSplit, &first, &second);
            if (xOut) {
                first.cx = first.x1;
                second.cx = second.x0;
                first.flags &= uint16_t(~MeshEdge::kStraight);
                second.flags &= uint16_t(~MeshEdge::kStraight);
                if (first.cx == first.x1 && first.cy == first.y1) first.flags |= MeshEdge::kStraight;
                if (second.cx == second.x0 && second.cy == second.y0) second.flags |= MeshEdge::kStraight;
            }
            if (e.flags & MeshEdge::kReversed) std::swap(first, second);
            addMonotone(first, region0, region1, stroke, wideSplit, depth + 1);
            addMonotone(second, region0, region1, stroke, wideSplit, depth + 1);
            return;
        }
    }
    registerEdge(e, region0, region1, stroke);
}

void ShapeMesh::registerEdge(MeshEdge& e, MeshFillRegion* region0, MeshFillRegion* region1,
                             MeshStroke* stroke) {
    if (e.x0 == e.x1 && e.y0 == e.y1) return;
    if (edges.length >= kMaxEdges) {
        // Past the edges a mesh holds: it can no longer be drawn.
        markUndrawable();
        return;
    }
    const uint32_t index = edges.length;
    if (region0 != region1) {
        if (region0) region0->edgeIndices.push(index);
        if (region1) region1->edgeIndices.push(index);
    }
    if (stroke) {
        e.flags |= MeshEdge::kStroked;
        stroke->edgeIndices.push(index);
    }
    edges.push(e);
}

} // namespace player
