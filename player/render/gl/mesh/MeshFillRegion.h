// The part of a shape mesh that one fill index paints: the edges that bound
// it (until the sweep), the trapezoid chains the sweep leaves, and the
// triangles made from them at the mesh's flattening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/render/gl/mesh/MeshArray.h"
#include "player/render/gl/mesh/MeshGpuBuffer.h"
#include "player/render/gl/mesh/MeshPoint.h"
#include "player/render/gl/mesh/MeshStamp.h"

namespace player {

class ShapeMesh;
struct MeshEdge;
struct SweepEvent;

// The working memory of sweeps, which a builder keeps from one sweep to the
// next (trimmed after each mesh of the largest arrays).
struct MeshSweepScratch;
struct MeshSweepScratchDeleter {
    void operator()(MeshSweepScratch* scratch) const;
};
using MeshSweepScratchPtr = std::unique_ptr<MeshSweepScratch, MeshSweepScratchDeleter>;
MeshSweepScratchPtr makeSweepScratch();
void trimSweepScratch(MeshSweepScratch& scratch);

// A piece between two vertical lines at integer x, bounded above and below
// by two edges: of one strip, or of the run of strips in which the same two
// edges bound one span; linked to the pieces that continue it left and
// right.
struct MeshTrapezoid {
    static constexpr uint16_t kNone = 0xFFFF;
    // (x0, upper y at x0), (x1, upper y at x1), (x1, lower y at x1), (x0, lower y at x0).
    int32_t corners[4][2];
    uint16_t predecessor;
    uint16_t successor;
    int32_t lowerEdge;
    int32_t upperEdge;
    // First of the vertices flattening adds at a chain's ends; kNoCorner
    // for none.
    static constexpr uint32_t kNoCorner = 0xFFFFFFFF;
    uint32_t cornerVertex;

    int32_t x0() const { return corners[0][0]; }
    int32_t x1() const { return corners[1][0]; }
    int32_t upperY0() const { return corners[0][1]; }
    int32_t upperY1() const { return corners[1][1]; }
    int32_t lowerY1() const { return corners[2][1]; }
    int32_t lowerY0() const { return corners[3][1]; }
};

// The crossings of one pair of edges, kept while the sweep runs.
struct MeshCrossingSlot {
    const MeshEdge* a;
    const MeshEdge* b;
    float points[4][2];
    int32_t count;
};

class MeshFillRegion {
public:
    // Trapezoid links are 16-bit with 0xFFFF for none.
    static constexpr uint32_t kMaxTrapezoids = 0xFFFE;

    MeshFillRegion(ShapeMesh* mesh, int32_t fillIndex, bool evenOdd);
    ~MeshFillRegion();
    MeshFillRegion(const MeshFillRegion&) = delete;
    MeshFillRegion& operator=(const MeshFillRegion&) = delete;

    // Decomposes the area the edges enclose under the fill rule into linked
    // trapezoids, then frees the edge list. Works in scratch. A large
    // region whose edges cross far more often than they are many (seen
    // before the sweep from a sample of its edges, or by the sweep's count
    // of crossings) is not cut at its crossings, nor is a region that needs
    // more trapezoids or points than the mesh's links and indices name: it
    // keeps its edges and is drawn by stencil then cover.
    void sweep(MeshSweepScratch& scratch);
    // Rebuilds the triangle list from the chains over the mesh's points; for
    // a stencil region, the fan.
    void triangulate();
    bool drawnByStencil() const { return stencil != 0; }
    // The stencil region's fan: a triangle from the middle of its edges'
    // box to each edge's chord, and from each edge's first point to each of
    // its flattened pieces, turned by the edge's direction, so that the
    // fan's windings sum to the region's at every point; as vertices, three
    // a triangle (no indices).
    void triangulateFan();
    // The fan's bound in vertices (24 MB), and how many times the curves'
    // tolerance is doubled to come under it before the fan is not drawn.
    static constexpr uint32_t kMaxFanVertices = 3u << 20;
    static constexpr int kFanCoarserSteps = 8;

    // Regions of fewer edges are not sampled for crossings before the
    // sweep.
    static constexpr uint32_t kStencilMinimumEdges = 512;
    // A region is drawn by stencil when its crossings pass this many times
    // its edges (a region of fewer edges than the minimum, when its
    // crossings times its edges pass this many times the minimum squared).
    static constexpr uint32_t kStencilCrossingsPerEdge = 4;

private:
    // Appends the fan about pivot at this tolerance to into, stopping once
    // it passes its bound; its length in vertices.
    uint32_t fanFor(MeshPoint pivot, float tolerance, MeshArray<MeshPoint>& into);

public:
    int32_t fillIndex;
    ShapeMesh* mesh;
    // Names the triangle list as it is now (new at each triangulation).
    uint64_t indicesStamp = nextMeshStamp();
    uint8_t evenOdd;
    // Drawn by stencil then cover: the edges kept, no trapezoids.
    uint8_t stencil = 0;
    // Exchanges the order repair made at strip closes (a statistic).
    uint32_t orderRepairs = 0;
    // Crossings the sweep passed (a statistic).
    uint64_t crossings = 0;
    MeshArray<uint32_t> edgeIndices;
    MeshArray<uint32_t> triangles;
    MeshArray<MeshTrapezoid> trapezoids;
    MeshArray<MeshPoint> fan;
    // The box of the fan's points (x0, y0, x1, y1): what the stencil's
    // clear and cover draw.
    float fanBox[4] = {0, 0, 0, 0};
    // The most edges of the region one vertical line crosses (each edge is
    // monotone in x): no point winds more often about the region or its
    // fan. Set with the fan.
    uint32_t windingBound = 0;
    // The index buffer of the triangles on the GPU, when drawn from one.
    MeshGpuBuffer* indexBuffer = nullptr;
};

} // namespace player
