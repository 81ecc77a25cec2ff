// The mesh builder as a command list's conversion drives it: each group of
// paths becomes one ShapeMesh (its fills one-sided under the rule each fill
// selection gives, its strokes by line style), and triangle drawings become
// TriangleMeshes. Outlines (one fill, no lines) are built the same way.
#pragma once

#include <cstdint>

#include "player/render/soft/glyph/GpuGlyphTarget.h"
#include "player/render/soft/vector/GpuPathSink.h"

namespace player {

class ShapeMesh;
class ShapeMeshBuilder;

// A group's mesh with the styles attached to it.
class MeshTessellation : public GpuTessellation {
public:
    explicit MeshTessellation(ShapeMesh* built) : mesh(built) {}
    bool isEmpty() const override;
    // A style whose index the mesh cannot take is deleted.
    void attachFill(int32_t index, GPUFill* fill) override;
    void attachLineStyle(int32_t index, GPULineStyle* style) override;
    void release() override { delete this; }

    ShapeMesh* const mesh;

private:
    ~MeshTessellation() override;
};

class MeshPathSink : public GpuPathSink, public MeshBuilder {
public:
    explicit MeshPathSink(ShapeMeshBuilder& builder) : builder_(builder) {}
    ~MeshPathSink() override;

    // ---- GpuPathSink
    void beginGroup(int32_t first, int32_t second) override;
    GpuTessellation* takeResult() override;
    void setFill(int32_t index, int32_t evenOdd) override;
    void setLineStyle(int32_t index) override;
    void moveTo(int32_t x, int32_t y) override;
    void lineTo(int32_t x, int32_t y) override;
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override;

    // ---- MeshBuilder
    void beginMesh() override;
    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;
    void curveTo(float cx, float cy, float x, float y) override;
    GpuShape* finishMesh() override;
    void discardMesh() override;
    GpuMesh* buildTriangles(const float* vertices, int32_t vertexCount, const int32_t* indices,
                            int32_t indexCount, const float* uvt, int32_t uvtStride, int32_t culling,
                            const GPUBitmapFill& fill) override;

private:
    ShapeMeshBuilder& builder_;
    bool open_ = false;
};

} // namespace player
