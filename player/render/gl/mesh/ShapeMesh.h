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
#include "player/render/gl/mesh/MeshStroke.h"

namespace player {

struct GPUFill;
struct GPULineStyle;

struct MeshPoint {
    float x, y;
};

class ShapeMesh {
public:
    // Mesh indices are 16-bit: points and edges beyond these are not drawn.
    static constexpr uint32_t kMaxPoints = 65534;
    static constexpr uint32_t kMaxEdges = 0xFFFF;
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
    // when the points would not fit 16-bit indices; the mesh is then never
    // drawn (minimum tolerance 0).
    bool flatten(int32_t tolerance);
    // Flattens when the tolerance changed and triangulates every region
    // without triangles; false for a mesh that cannot be drawn.
    bool tessellate(int32_t tolerance);
    bool hasStrokes() const;
    bool drawable() const { return minimumTolerance != 0; }
    void markUndrawable() { minimumTolerance = 0; }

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
