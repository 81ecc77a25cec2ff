// A vector shape as a triangle mesh: its edges, one fill region per fill
// index and one stroke per line index, the flattened points (and normals of
// stroked edges) the triangles index, and the fill and line style tables
// it owns from the builder's end on.
#pragma once

#include <cstdint>

#include "player/render/gl/mesh/MeshArray.h"
#include "player/render/gl/mesh/MeshEdge.h"
#include "player/render/gl/mesh/MeshFillRegion.h"
#include "player/render/gl/mesh/MeshGpuBuffer.h"
#include "player/render/gl/mesh/MeshPoint.h"
#include "player/render/gl/mesh/MeshStamp.h"
#include "player/render/gl/mesh/MeshStroke.h"

namespace player {

class MeshCompositing;
class MeshProjection;
struct GPUFill;
struct GPULineStyle;
struct GpuRenderState;

class ShapeMesh {
public:
    // Indices are 32-bit; the context draws them as 16-bit lists where a
    // mesh's points allow. A mesh of more points or edges than these
    // (64 MB of points and normals, 64 MB of edges) is not drawn.
    static constexpr uint32_t kMaxPoints = (1u << 22) - 2;
    static constexpr uint32_t kMaxEdges = 1u << 21;
    // Flattening reserves this many points per edge (a stroked curve
    // writes at most twice 256).
    static constexpr uint32_t kPointsPerEdge = 512;

    ShapeMesh() = default;
    virtual ~ShapeMesh();
    ShapeMesh(const ShapeMesh&) = delete;
    ShapeMesh& operator=(const ShapeMesh&) = delete;

    uint32_t fillStyleCount() const { return fillStyles.length; }
    uint32_t lineStyleCount() const { return lineStyles.length; }
    // Store into the table (an index equal to its length appends); the
    // mesh owns the objects and deletes them with itself. An index past the
    // end is refused (answers false) and the object is the caller's.
    bool setFillStyle(uint32_t index, GPUFill* fill);
    bool setLineStyle(uint32_t index, GPULineStyle* line);
    bool isEmpty() const { return edges.empty(); }
    void compact();
    // Bytes the mesh cache charges for the mesh.
    uint32_t memorySize() const;
    // Draws from client memory from now on: releases the GPU vertex buffers.
    void useClientArrays();

    // Normalises, classifies and splits the edge into monotone pieces and
    // registers each with the regions it bounds and the stroke it belongs to.
    void addEdge(const MeshEdge& edge, MeshFillRegion* region0, MeshFillRegion* region1, MeshStroke* stroke,
                 bool wideSplit);

    // Fills the point (and normal) arrays at the squared tolerance. Fails
    // past kMaxPoints; the mesh is then never drawn (minimum tolerance 0).
    bool flatten(int32_t tolerance);
    // Flattens when the tolerance changed and triangulates every region
    // without triangles; false for a mesh that cannot be drawn.
    bool tessellate(int32_t tolerance);
    bool hasStrokes() const;
    // Marks the edges that only regions drawn by stencil use (not stroked,
    // no trapezoid's side), which the fans flatten for themselves.
    void markFanOnlyEdges();
    bool drawable() const { return minimumTolerance != 0; }
    void markUndrawable() { minimumTolerance = 0; }

    // Draws the mesh with its own styles.
    virtual int32_t draw(MeshCompositing* context, const GpuRenderState& state,
                         const MeshProjection* projection) {
        return tessellateShape(context, state, projection, nullptr);
    }
    // Flattens and triangulates when the tolerance the matrix asks for moved
    // by more than a factor of 4, keeps the points and each region's
    // triangles in GPU buffers (unless drawn from client arrays), then draws
    // the fills (every region with fillOverride when given, and then no
    // strokes) and the strokes. 1 when drawn or nothing is to be drawn, 0
    // when the mesh cannot be drawn, 0x0505 when the GPU could not take a
    // buffer.
    virtual int32_t tessellateShape(MeshCompositing* context, const GpuRenderState& state,
                                    const MeshProjection* projection, const GPUFill* fillOverride);
    // The squared flattening tolerance for a draw through matrix.
    static int32_t toleranceFor(const MATRIX& matrix, int32_t aaFactor, int32_t minimum);
    int32_t drawFills(MeshCompositing& context, const GpuRenderState& state, const MeshProjection* projection,
                      const GPUFill* fillOverride, bool reflattened);
    void drawStrokes(MeshCompositing& context, const GpuRenderState& state, const MeshProjection* projection,
                     const FMATRIX& matrix, bool reflattened, int32_t tolerance);
    // The matrix that draws the region's triangles flat where the projection
    // puts them; false for the identity.
    bool fitFillMatrix(const MeshFillRegion& region, const MATRIX& matrix, const MeshProjection& projection,
                       MATRIX& out) const;
    // Appends a vertex at (x, y) with the offset; kNoVertex past kMaxPoints.
    static constexpr uint32_t kNoVertex = 0xFFFFFFFF;
    uint32_t appendVertex(float x, float y, float ox, float oy);

    // Names the points and normals as they are now: new whenever they are
    // made again (appended points leave the ones before as they were). A
    // context that keeps batched vertices across frames takes the same
    // stamps, this and the index list's, for the same triangles.
    uint64_t pointsStamp = nextMeshStamp();

    // Statistics: flattenings at a draw, and uploads of points and indices.
    uint32_t flattenings = 0;
    uint32_t uploads = 0;

    ShapeMesh* next = nullptr;
    MeshArray<GPUFill*> fillStyles;
    MeshArray<GPULineStyle*> lineStyles;
    MeshArray<MeshEdge> edges;
    MeshArray<MeshFillRegion*> regions;
    MeshArray<MeshStroke*> strokes;
    MeshArray<MeshPoint> points;
    MeshArray<MeshPoint> normals;
    MeshGpuBuffer* pointBuffer = nullptr;
    MeshGpuBuffer* normalBuffer = nullptr;
    uint8_t clientArrays = 0;
    // -1 until flattened.
    int32_t tolerance = -1;
    // 0 marks a mesh past the index limits, never drawn again.
    int32_t minimumTolerance = 1;

private:
    void addMonotone(MeshEdge edge, MeshFillRegion* region0, MeshFillRegion* region1, MeshStroke* stroke,
                     bool wideSplit, int32_t depth);
    void registerEdge(MeshEdge& edge, MeshFillRegion* region0, MeshFillRegion* region1, MeshStroke* stroke);
};

} // namespace player
