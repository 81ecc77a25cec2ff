#include "player/render/gl/mesh/MorphMesh.h"

#include <cmath>

#include "bytes/ByteOrder.h"
#include "player/render/gl/mesh/MeshCompositing.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace player {

namespace {

// Coordinates each command takes from the coordinate list.
constexpr uint32_t kMoveOrLineCoordinates = 4;
constexpr uint32_t kCurveCoordinates = 8;

} // namespace

MorphMesh::MorphMesh(ShapeMeshBuilder* target, int32_t fillCount, int32_t lineCount) : target_(target) {
    fills_.pushZeros(uint32_t(fillCount < 0 ? 0 : fillCount) + 1);
    lines_.pushZeros(uint32_t(lineCount < 0 ? 0 : lineCount) + 1);
}

MorphMesh::~MorphMesh() {
    releaseMesh();
    for (GPUFill* fill : fills_) delete fill;
    for (GPULineStyle* line : lines_) delete line;
}

bool MorphMesh::setFillStyle(uint32_t index, GPUFill* fill) {
    if (index == 0 || index >= fills_.length) return false;
    delete fills_[index];
    fills_[index] = fill;
    return true;
}

bool MorphMesh::setLineStyle(uint32_t index, GPULineStyle* line) {
    if (index == 0 || index >= lines_.length) return false;
    delete lines_[index];
    lines_[index] = line;
    return true;
}

uint32_t MorphMesh::memorySize() const {
    const uint64_t bytes = uint64_t(commands_.capacity) +
                           4 * (uint64_t(coordinates_.capacity) + fills_.capacity + lines_.capacity) +
                           (mesh_ ? mesh_->memorySize() : 0);
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
}

int32_t MorphMesh::interpolate(int32_t s, int32_t e, float ratio) {
    const float step = ratio * float(int64_t(e) - int64_t(s));
    // Truncated toward zero; held to what the builder keeps anyway.
    const double moved = std::trunc(double(step));
    const double value = double(s) + (std::isfinite(moved) ? moved : 0.0);
    if (value > double(INT32_MAX)) return INT32_MAX;
    if (value < double(INT32_MIN)) return INT32_MIN;
    return int32_t(value);
}

void MorphMesh::appendCommand(uint8_t code) {
    commands_.push(code);
}

void MorphMesh::appendIndex(uint8_t narrowCode, uint8_t wideCode, uint32_t index) {
    if (index < 256) {
        commands_.reserveMore(2);
        commands_.push(narrowCode);
        commands_.push(uint8_t(index));
        return;
    }
    commands_.reserveMore(5);
    commands_.push(wideCode);
    for (int shift = 0; shift < 32; shift += 8) commands_.push(uint8_t(index >> shift));
}

void MorphMesh::appendCoordinates(const int32_t* values, uint32_t count) {
    coordinates_.reserveMore(count);
    for (uint32_t i = 0; i < count; ++i) coordinates_.push(values[i]);
}

void MorphMesh::releaseMesh() {
    if (!mesh_) return;
    // The styles are the recording's: the mesh must not delete them.
    for (uint32_t i = 1; i < mesh_->fillStyles.length; ++i) mesh_->fillStyles[i] = nullptr;
    for (uint32_t i = 1; i < mesh_->lineStyles.length; ++i) mesh_->lineStyles[i] = nullptr;
    delete mesh_;
    mesh_ = nullptr;
}

bool MorphMesh::ensureMesh(float ratio) {
    if ((mesh_ && ratio_ == ratio) || !target_) return mesh_ != nullptr;
    releaseMesh();
    ratio_ = ratio;
    ++builds_;
    // The mesh changes with the ratio: it is drawn from client memory.
    target_->setClientArrays(true);
    target_->begin(int32_t(fills_.length) - 1, int32_t(lines_.length) - 1);
    replay(ratio);
    mesh_ = target_->end();
    target_->setClientArrays(false);
    if (!mesh_) return false;
    attachStyles(ratio);
    return true;
}

void MorphMesh::replay(float ratio) {
    const uint8_t* code = commands_.items;
    const uint8_t* const stop = code + commands_.length;
    const int32_t* c = coordinates_.items;
    const int32_t* const coordinatesEnd = c + coordinates_.length;
    auto point = [&](int32_t* out, uint32_t pairs) {
        // Each pair: start value, then end value, interleaved by point as
        // recorded (start x, start y, end x, end y).
        for (uint32_t i = 0; i < pairs; ++i) {
            out[2 * i] = interpolate(c[4 * i], c[4 * i + 2], ratio);
            out[2 * i + 1] = interpolate(c[4 * i + 1], c[4 * i + 3], ratio);
        }
    };
    while (code < stop) {
        const uint8_t op = *code++;
        switch (op) {
        case kMove:
        case kLine: {
            if (coordinatesEnd - c < int32_t(kMoveOrLineCoordinates)) return;
            int32_t p[2];
            point(p, 1);
            c += kMoveOrLineCoordinates;
            if (op == kMove)
                target_->moveTo(p[0], p[1]);
            else
                target_->lineTo(p[0], p[1]);
            break;
        }
        case kCurve: {
            if (coordinatesEnd - c < int32_t(kCurveCoordinates)) return;
            // Recorded as the start curve (control, point), then the end
            // curve: pair control with control and point with point.
            int32_t control[2], anchor[2];
            control[0] = interpolate(c[0], c[4], ratio);
            control[1] = interpolate(c[1], c[5], ratio);
            anchor[0] = interpolate(c[2], c[6], ratio);
            anchor[1] = interpolate(c[3], c[7], ratio);
            c += kCurveCoordinates;
            target_->curveTo(control[0], control[1], anchor[0], anchor[1]);
            break;
        }
        case kFill0:
        case kFill1:
        case kLineStyle:
        case kWideFill0:
        case kWideFill1:
        case kWideLineStyle: {
            const bool wide = op >= kWideFill0;
            if (stop - code < (wide ? 4 : 1)) return;
            const uint32_t index = wide ? bytes::loadLe32(code) : code[0];
            code += wide ? 4 : 1;
            const int32_t held = index > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(index);
            const uint8_t kind = wide ? op - 3 : op;
            if (kind == kFill0)
                target_->setFill0(held, true);
            else if (kind == kFill1)
                target_->setFill1(held, true);
            else
                target_->setLine(held);
            break;
        }
        default:
            return;
        }
    }
}

void MorphMesh::attachStyles(float ratio) {
    for (uint32_t i = 1; i < fills_.length && i < mesh_->fillStyles.length; ++i)
        if (GPUFill* fill = fills_[i]) {
            fill->setRatio(ratio);
            mesh_->fillStyles[i] = fill;
        }
    for (uint32_t i = 1; i < lines_.length && i < mesh_->lineStyles.length; ++i)
        if (GPULineStyle* line = lines_[i]) {
            line->setRatio(ratio);
            mesh_->lineStyles[i] = line;
        }
}

int32_t MorphMesh::draw(MeshCompositing* context, const GpuRenderState& state,
                        const MeshProjection* projection, float ratio) {
    if (!ensureMesh(ratio)) return 0;
    return mesh_->draw(context, state, projection);
}

// ---- Recording

MorphMeshRecorder::~MorphMeshRecorder() {
    delete mesh_;
}

void MorphMeshRecorder::setWideSplit(bool on) {
    if (builder_) builder_->setWideSplit(on);
}

void MorphMeshRecorder::begin(int32_t fillCount, int32_t lineCount) {
    delete mesh_;
    mesh_ = new MorphMesh(builder_, fillCount, lineCount);
}

MorphMesh* MorphMeshRecorder::end() {
    MorphMesh* done = mesh_;
    mesh_ = nullptr;
    return done;
}

void MorphMeshRecorder::setFill0(uint32_t index) {
    if (mesh_) mesh_->appendIndex(MorphMesh::kFill0, MorphMesh::kWideFill0, index);
}

void MorphMeshRecorder::setFill1(uint32_t index) {
    if (mesh_) mesh_->appendIndex(MorphMesh::kFill1, MorphMesh::kWideFill1, index);
}

void MorphMeshRecorder::setLine(uint32_t index) {
    if (mesh_) mesh_->appendIndex(MorphMesh::kLineStyle, MorphMesh::kWideLineStyle, index);
}

void MorphMeshRecorder::moveTo(int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
    if (!mesh_) return;
    const int32_t values[4] = {startX, startY, endX, endY};
    mesh_->appendCoordinates(values, 4);
    mesh_->appendCommand(MorphMesh::kMove);
}

void MorphMeshRecorder::lineTo(int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
    if (!mesh_) return;
    const int32_t values[4] = {startX, startY, endX, endY};
    mesh_->appendCoordinates(values, 4);
    mesh_->appendCommand(MorphMesh::kLine);
}

void MorphMeshRecorder::curveTo(const int32_t start[4], const int32_t end[4]) {
    if (!mesh_) return;
    mesh_->appendCoordinates(start, 4);
    mesh_->appendCoordinates(end, 4);
    mesh_->appendCommand(MorphMesh::kCurve);
}

// ---- The group

MorphMeshGroup::~MorphMeshGroup() = default;

int32_t MorphMeshGroup::draw(MeshCompositing* context, const GpuRenderState& state,
                             const MeshProjection* projection, float ratio) {
    return drawEach(context, state, projection, ratio);
}

} // namespace player
