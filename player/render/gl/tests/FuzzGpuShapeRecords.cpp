// Shape records of downloaded content through the GPU styles' readers, the
// replay into the mesh builder, the sweep, flattening, triangulation and
// the drawing with its stroke geometry (through a compositing that draws
// nothing). The first byte chooses the form: bit 0 extended line styles,
// bit 1 the non-zero rule, bit 2 style counts past 255 and new style
// arrays, bit 3 morph style records read one after another instead, bit 4
// a whole morph definition recorded and replayed at three ratios, bit 5
// triangle data (positions, indices and u, v, t from the bytes).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/geometry/TagReader.h"
#include <cstring>
#include <vector>

#include "player/render/gl/mesh/MeshCompositing.h"
#include "player/render/gl/mesh/MorphMesh.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/mesh/TriangleMesh.h"
#include "player/render/gl/styles/MorphMeshes.h"
#include "player/render/gl/styles/ShapeMeshes.h"

namespace {

using namespace player;

// Keeps what was uploaded, so that a buffered draw's indices can be checked
// against the vertices the GPU would hold.
struct QuietBuffer : MeshGpuBuffer {
    bool isValid() const override { return true; }
    void uploadVertices(int32_t, int32_t, int32_t count, const void*) override { vertices = count; }
    void uploadIndices(int32_t count, const uint32_t* data, int32_t vertexCount) override {
        indices.assign(data, data + count);
        for (uint32_t i : indices)
            if (int64_t(i) >= vertexCount) __builtin_trap();
    }
    int32_t vertices = 0;
    std::vector<uint32_t> indices;
};

// Checks every index a draw is given against the vertex count.
class CheckingCompositing : public MeshCompositing {
public:
    int32_t aaFactor() const override { return 4; }
    bool fillsOnly() const override { return false; }
    bool prepareFill(const GpuRenderState&, const MeshProjection*, int32_t, const GPUFill&,
                     const MeshStrokeParameters*, const MATRIX*) override {
        return true;
    }
    MeshGpuBuffer* createBuffer() override { return new QuietBuffer; }
    int32_t checkGLError() override { return 0; }
    void drawMeshTriangles(const float*, const float*, int32_t vertices, const uint32_t* indices,
                           int32_t count, uint64_t, uint64_t) override {
        check(vertices, indices, count);
    }
    void drawBufferedTriangles(MeshGpuBuffer& vertices, MeshGpuBuffer& indices, int32_t count, const float*,
                               int32_t pointCount, const uint32_t* triangles, uint64_t, uint64_t) override {
        // The buffers' triangles are the client copy's, within the points
        // the vertex buffer holds.
        const auto& held = static_cast<const QuietBuffer&>(indices);
        if (held.indices.size() != size_t(count)) __builtin_trap();
        if (!std::equal(held.indices.begin(), held.indices.end(), triangles)) __builtin_trap();
        check(std::min(pointCount, static_cast<const QuietBuffer&>(vertices).vertices), triangles, count);
    }
    bool drawStencilFill(const GpuRenderState&, const MeshProjection*, const GPUFill&, const MATRIX*, bool,
                         const float* vertices, int32_t count, const float*, uint32_t) override {
        // Whole triangles of finite points.
        if (count % 3 != 0) __builtin_trap();
        for (int32_t i = 0; i < 2 * count; ++i)
            if (!std::isfinite(vertices[i])) __builtin_trap();
        return true;
    }
    void drawLines(const float*, int32_t vertices, const uint32_t* indices, int32_t count) override {
        check(vertices, indices, count);
    }
    bool drawTriangles(const float*, int32_t vertices, const uint16_t* indices, int32_t count,
                       int32_t) override {
        if (indices) check(vertices, indices, count);
        return true;
    }
    bool strokesNeedLayers(const GpuRenderState&, bool) override { return false; }
    void beginStrokeLayer() override {}
    void endStrokeLayer() override {}

private:
    template <typename Index>
    static void check(int32_t vertices, const Index* indices, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            if (int64_t(indices[i]) >= vertices) __builtin_trap();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    const uint8_t form = data[0];
    CheckingCompositing checking;
    GpuRenderState drawn;
    drawn.matrix = MATRIX::floating(0.05f, 0, 0, 0.05f, 0, 0);
    if (form & 64) {
        ShapeMeshBuilder builder;
        // Bit 0: the outline placed on the device, turned and scaled far
        // past the coordinate limit when bit 1 is set too.
        OutlinePlacement placement;
        placement.matrix = (form & 2) ? MATRIX::floating(4000.0f, -700.0f, 900.0f, 4000.0f, 17, -3)
                                      : MATRIX::floating(0.2f, 0, 0, 0.2f, 5, 9);
        placement.shiftY = 15;
        std::unique_ptr<ShapeMeshGroup> glyph(
            buildOutlineMesh(data + 1, int32_t(size - 1), builder, false, (form & 1) ? &placement : nullptr));
        if (!glyph) return 0;
        if (form & 1)
            drawn.matrix = MATRIX::floating(1.0f / OutlinePlacement::kUnits, 0, 0,
                                            1.0f / OutlinePlacement::kUnits, 5, 9);
        const GPUSolidFill fill(0xFF102030);
        for (ShapeMesh* mesh = glyph->first; mesh; mesh = mesh->next)
            mesh->tessellateShape(&checking, drawn, nullptr, &fill);
        return 0;
    }
    if (form & 32) {
        // Counts from the next bytes, then floats and indices over the rest
        // (at least one byte of it, which they repeat).
        if (size <= 4) return 0;
        const int32_t vertices = data[1] * 300 + 1, indexCount = data[2] * 3;
        const uint8_t stride = data[3] % 4;
        std::vector<float> values(size_t(vertices) * 5);
        std::vector<int32_t> indices(static_cast<size_t>(indexCount));
        for (size_t i = 0; i < values.size(); ++i) values[i] = float(int8_t(data[4 + i % (size - 4)])) * 7.5f;
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = int32_t(data[4 + (i * 7) % (size - 4)]) * 13 - 40;
        GPUBitmapFill fill;
        TriangleMeshInput in;
        in.positions = values.data();
        in.vertexCount = vertices;
        in.uvData = stride >= 2 ? values.data() + 2 * vertices : nullptr;
        in.uvtForm = stride == 3 ? 1 : 0;
        in.indexData = indexCount ? indices.data() : nullptr;
        in.indexCount = indexCount;
        in.culling = int32_t(data[3] >> 4) - 8;
        in.sourceFill = &fill;
        if (TriangleMesh* mesh = buildTriangleMesh(in)) {
            mesh->draw(&checking, drawn);
            mesh->release();
        }
        return 0;
    }
    if (form & 16) {
        MorphMeshSource source;
        source.data = data + 1;
        source.length = int32_t(size - 1);
        source.extendedLines = (form & 1) != 0;
        source.wideSplit = (form & 2) != 0;
        ShapeMeshBuilder builder;
        MorphMeshRecorder recorder(&builder);
        std::unique_ptr<MorphMeshGroup> group(buildMorphMeshes(source, recorder));
        if (!group) return 0;
        for (const float ratio : {0.0f, 0.5f, 1.0f}) group->draw(&checking, drawn, nullptr, ratio);
        return 0;
    }
    if (form & 8) {
        TagReader reader;
        reader.attach(data + 1, 0, int32_t(size - 1));
        const StyleReadContext context{nullptr, true, false, 8};
        for (int32_t i = 0; i < 64 && !reader.overflow() && reader.bytesLeftInTag() > 0; ++i) {
            std::unique_ptr<GPUFill> fill(readMorphFillStyle(reader, context));
            if (fill) fill->setRatio(0.5f);
            std::unique_ptr<GPULineStyle> line(readMorphLineStyle(reader, context, (form & 1) != 0));
            if (line) line->setRatio(0.25f);
        }
        return 0;
    }
    ShapeMeshSource source;
    source.data = data + 1;
    source.length = int32_t(size - 1);
    source.extendedLines = (form & 1) != 0;
    source.winding = (form & 2) != 0;
    source.extendedCounts = (form & 4) != 0;
    source.styles.withAlpha = true;
    ShapeMeshBuilder builder;
    std::unique_ptr<ShapeMeshGroup> group(buildShapeMeshes(source, builder));
    if (!group) return 0;
    CheckingCompositing compositing;
    for (const float scale : {0.2f, 0.01f, 3.0f}) {
        GpuRenderState state;
        state.matrix = MATRIX::floating(scale, scale / 4, -scale / 3, scale, 0, 0);
        group->draw(&compositing, state, nullptr);
    }
    return 0;
}
