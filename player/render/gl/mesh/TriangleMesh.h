// A ready-made triangle list of a script's triangle drawing: vertices of
// x, y (shape coordinates) and u, v, t, 16-bit indices (none: drawn as a
// plain list), and the bitmap fill that paints it. Needs no tessellation.
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/gl/mesh/MeshArray.h"
#include "player/render/soft/vector/GpuPathSink.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace player {

class MeshCompositing;
struct GpuRenderState;

// What the triangle drawing call hands over; the arrays stay the caller's.
struct TriangleMeshInput {
    const float* positions = nullptr;
    int32_t vertexCount = 0;
    // Two (u, v) or three (u, v, t) values a vertex; null for none.
    const float* uvData = nullptr;
    uint8_t uvtForm = 0;
    const int32_t* indexData = nullptr;
    int32_t indexCount = 0;
    int32_t culling = 0;
    const GPUBitmapFill* sourceFill = nullptr;
};

class TriangleMesh : public GpuMesh {
public:
    // Beyond this many vertices 16-bit indices cannot reach them all: the
    // indexed triangles are unrolled.
    static constexpr int32_t kUnrollVertices = 65535;

    struct Vertex {
        float x, y, u, v, t;
    };

    TriangleMesh() = default;
    void release() override { delete this; }

    // Prepares the fill and draws the triangles; the draw's result, or 0
    // when the fill could not be prepared.
    int32_t draw(MeshCompositing* context, const GpuRenderState& state);
    uint32_t fillStyleCount() const { return fill ? 1 : 0; }
    bool isEmpty() const { return vertices.length == 0; }
    uint32_t memorySize() const { return 20 * vertices.length + 2 * indices.length; }

    std::unique_ptr<GPUBitmapFill> fill;
    int32_t culling = 0;
    MeshArray<Vertex> vertices;
    MeshArray<uint16_t> indices;

private:
    ~TriangleMesh() override = default;
};

// The mesh of the input, or null without vertices, positions or a fill.
// Indices past the vertices cut the list at the last whole triangle before
// them. The input is cleared.
TriangleMesh* buildTriangleMesh(TriangleMeshInput& input);

} // namespace player
