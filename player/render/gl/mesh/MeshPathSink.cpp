#include "player/render/gl/mesh/MeshPathSink.h"

#include <algorithm>
#include <cmath>

#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/gl/mesh/TriangleMesh.h"
#include "player/render/soft/vector/GpuShape.h"

namespace player {

namespace {

// Outline coordinates held to what the builder keeps.
int32_t outlineCoordinate(float v) {
    if (!std::isfinite(v)) return 0;
    const double limit = double(ShapeMeshBuilder::kCoordinateLimit);
    return int32_t(std::lround(std::clamp(double(v), -limit, limit)));
}

} // namespace

MeshTessellation::~MeshTessellation() {
    delete mesh;
}

bool MeshTessellation::isEmpty() const {
    return !mesh || mesh->isEmpty();
}

void MeshTessellation::attachFill(int32_t index, GPUFill* fill) {
    if (index <= 0 || !mesh) {
        delete fill;
        return;
    }
    // Indices above the table fill the gap with no style.
    while (mesh->fillStyleCount() < uint32_t(index)) mesh->setFillStyle(mesh->fillStyleCount(), nullptr);
    if (!mesh->setFillStyle(uint32_t(index), fill)) delete fill;
}

void MeshTessellation::attachLineStyle(int32_t index, GPULineStyle* style) {
    if (index <= 0 || !mesh) {
        delete style;
        return;
    }
    while (mesh->lineStyleCount() < uint32_t(index)) mesh->setLineStyle(mesh->lineStyleCount(), nullptr);
    if (!mesh->setLineStyle(uint32_t(index), style)) delete style;
}

MeshPathSink::~MeshPathSink() {
    if (open_) delete builder_.end();
}

void MeshPathSink::beginGroup(int32_t, int32_t) {
    builder_.setSingleFill(false);
    builder_.begin(0, 0);
    open_ = true;
}

GpuTessellation* MeshPathSink::takeResult() {
    if (!open_) return nullptr;
    open_ = false;
    ShapeMesh* mesh = builder_.end();
    return mesh ? new MeshTessellation(mesh) : nullptr;
}

void MeshPathSink::setFill(int32_t index, int32_t evenOdd) {
    builder_.setFill0(std::max(index, 0), evenOdd != 0);
}

void MeshPathSink::setLineStyle(int32_t index) {
    builder_.setLine(std::max(index, 0));
}

void MeshPathSink::moveTo(int32_t x, int32_t y) {
    builder_.moveTo(x, y);
}

void MeshPathSink::lineTo(int32_t x, int32_t y) {
    builder_.lineTo(x, y);
}

void MeshPathSink::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    builder_.curveTo(cx, cy, x, y);
}

void MeshPathSink::beginMesh() {
    builder_.setSingleFill(true);
    builder_.begin(1, 0);
    builder_.setFill0(1, false);
    open_ = true;
}

void MeshPathSink::moveTo(float x, float y) {
    builder_.moveTo(outlineCoordinate(x), outlineCoordinate(y));
}

void MeshPathSink::lineTo(float x, float y) {
    builder_.lineTo(outlineCoordinate(x), outlineCoordinate(y));
}

void MeshPathSink::curveTo(float cx, float cy, float x, float y) {
    builder_.curveTo(outlineCoordinate(cx), outlineCoordinate(cy), outlineCoordinate(x),
                     outlineCoordinate(y));
}

GpuShape* MeshPathSink::finishMesh() {
    GpuTessellation* result = takeResult();
    builder_.setSingleFill(false);
    if (!result) return nullptr;
    auto* shape = new GpuShape();
    shape->addResult(result);
    return shape;
}

void MeshPathSink::discardMesh() {
    if (open_) delete builder_.end();
    open_ = false;
    builder_.setSingleFill(false);
}

GpuMesh* MeshPathSink::buildTriangles(const float* vertices, int32_t vertexCount, const int32_t* indices,
                                      int32_t indexCount, const float* uvt, int32_t uvtStride,
                                      int32_t culling, const GPUBitmapFill& fill) {
    TriangleMeshInput input;
    input.positions = vertices;
    input.vertexCount = vertexCount;
    input.uvData = uvtStride == 2 || uvtStride == 3 ? uvt : nullptr;
    input.uvtForm = uvtStride == 3 ? 1 : 0;
    input.indexData = indexCount > 0 ? indices : nullptr;
    input.indexCount = indexCount;
    input.culling = culling;
    input.sourceFill = &fill;
    return buildTriangleMesh(input);
}

} // namespace player
