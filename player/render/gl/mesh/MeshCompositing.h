// What a shape mesh draws through: the compositing context of a GPU display
// context, seen from the meshes. The mesh floor owns the interface so that
// it stays free of GL; the context implements it.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"
#include "player/render/soft/vector/GpuRenderState.h"

namespace player {

class MeshGpuBuffer;
struct GPUFill;

// A 3D node's projection of its local (world) plane onto the target.
class MeshProjection {
public:
    virtual ~MeshProjection() = default;
    virtual void project(float x, float y, float* outX, float* outY) const = 0;
};

// A point through a scale-9 grid as the scale-9 programs take it: into the
// grid's space, through the slice that holds it, and on to the root.
void mapThroughScale9(const Scale9Record& grid, float x, float y, float& outX, float& outY);

// A line style's stroke as the stroke programs take it.
struct MeshStrokeParameters {
    float width = 0;
    float miterLimit = 4;
    int32_t startCap = 0, endCap = 0, joint = 0;
    int32_t noScale = 0;
};

class MeshCompositing {
public:
    // prepareFill modes.
    static constexpr int32_t kFill = 0;
    static constexpr int32_t kThinStroke = 2;
    static constexpr int32_t kThickStroke = 3;
    static constexpr int32_t kOutOfMemory = 0x0505;

    virtual ~MeshCompositing() = default;

    virtual int32_t aaFactor() const = 0;
    // Shapes are drawn without their strokes (mask geometry).
    virtual bool fillsOnly() const = 0;
    // The program, blending, textures and uniforms of fill in mode, with the
    // stroke of a stroke mode and a matrix fitted for a projected node (null:
    // the state's); false when the draw is to be skipped.
    virtual bool prepareFill(const GpuRenderState& state, const MeshProjection* projection, int32_t mode,
                             const GPUFill& fill, const MeshStrokeParameters* stroke,
                             const MATRIX* fitted) = 0;
    // A new buffer object, or null when none can be made.
    virtual MeshGpuBuffer* createBuffer() = 0;
    // The first pending GL error, 0 for none, after draining them all.
    virtual int32_t checkGLError() = 0;
    // GL_TRIANGLES from client memory: positions (and offsets) as float pairs.
    // The stamps, when not 0, name the contents of arrays that are the
    // mesh's own (ShapeMesh::pointsStamp, the index list's indicesStamp):
    // the same stamps promise the same points and indices.
    virtual void drawMeshTriangles(const float* positions, const float* offsets, int32_t vertexCount,
                                   const uint32_t* indices, int32_t indexCount, uint64_t pointsStamp = 0,
                                   uint64_t indicesStamp = 0) = 0;
    // The buffers' points and triangles, with the same points and
    // triangles in client memory for a context that batches its draws or
    // could not hold the index list in a buffer.
    virtual void drawBufferedTriangles(MeshGpuBuffer& vertices, MeshGpuBuffer& indices, int32_t indexCount,
                                       const float* points, int32_t pointCount, const uint32_t* triangles,
                                       uint64_t pointsStamp = 0, uint64_t indicesStamp = 0) = 0;
    // Paints fill (as prepareFill would set it up) where the triangles (a
    // list of float pairs, three a triangle) wind about a pixel under the
    // rule, non-zero or, with evenOdd, odd: they are counted in the stencil
    // and then covered, each pixel painted once however many triangles
    // overlap it. The stencil is cleared and covered over box (x0, y0, x1,
    // y1, holding every triangle) when given, else over the triangles
    // again. No point winds more than windingBound times about the
    // triangles: a count that needs more stencil bits than the target's
    // clips leave is taken where it fits. False when the target cannot
    // count them.
    virtual bool drawStencilFill(const GpuRenderState& state, const MeshProjection* projection,
                                 const GPUFill& fill, const MATRIX* fitted, bool evenOdd,
                                 const float* vertices, int32_t vertexCount, const float* box,
                                 uint32_t windingBound) = 0;
    virtual void drawLines(const float* positions, int32_t vertexCount, const uint32_t* indices,
                           int32_t indexCount) = 0;
    // A triangle list of x, y, u, v, t vertices, indexed (16-bit) or not;
    // culling 0 none, positive drops back faces, negative front faces.
    virtual bool drawTriangles(const float* vertices, int32_t vertexCount, const uint16_t* indices,
                               int32_t indexCount, int32_t culling) = 0;
    // Whether each line style's draws need the layer bracket.
    virtual bool strokesNeedLayers(const GpuRenderState& state, bool mayBeTranslucent) = 0;
    virtual void beginStrokeLayer() = 0;
    virtual void endStrokeLayer() = 0;
};

} // namespace player
