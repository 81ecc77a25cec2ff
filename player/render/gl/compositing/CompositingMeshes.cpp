// The compositing context as the meshes draw through it: fills and strokes
// set up for a mesh's triangles or lines, the draws from client memory and
// buffer objects, and the GL error check of the uploads.
#include <algorithm>

#include "platform/host/gl/GlConstants.h"
#include "platform/host/gl/GlContext.h"
#include "player/display/CharacterRecord.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/styles/ShapeMeshes.h"
#include "player/render/soft/raster/LayerRecord.h"

namespace player {

bool GLCompositingContext::prepareFill(const GpuRenderState& state, const MeshProjection*, int32_t mode,
                                       const GPUFill& fill, const MeshStrokeParameters* stroke,
                                       const MATRIX* fitted) {
    GpuStrokeStyle style;
    if (stroke) {
        style.width = stroke->width;
        style.miterLimit = stroke->miterLimit;
        style.scaleMode = stroke->noScale;
    }
    const int32_t kind = mode == kThickStroke  ? ProgramKey::kExtruded
                         : mode == kThinStroke ? ProgramKey::kHairline
                                               : 0;
    if (!fitted) return setFill(state, kind, fill, stroke ? &style : nullptr, 0);
    GpuRenderState placed = state;
    placed.matrix = *fitted;
    return setFill(placed, kind, fill, stroke ? &style : nullptr, 0);
}

int32_t GLCompositingContext::checkGLError() {
    hostgl::GlContext* g = gl();
    if (!g) return 0;
    uint32_t first = hostgl::kNoError;
    for (int32_t guard = 0; guard < 32; ++guard) {
        const uint32_t e = g->GetError();
        if (e == hostgl::kNoError) break;
        if (first == hostgl::kNoError) first = e;
        if (e == hostgl::kOutOfMemory && !reportedOutOfMemory_) {
            // The player's low-memory handling runs once.
            reportedOutOfMemory_ = 1;
            reportOutOfMemory();
        }
    }
    return int32_t(first);
}

void GLCompositingContext::drawMeshTriangles(const float* positions, const float* offsets, int32_t,
                                             const uint16_t* indices, int32_t indexCount) {
    drawIndexedTriangles(positions, offsets, indices, indexCount);
}

void GLCompositingContext::drawBufferedTriangles(MeshGpuBuffer& vertices, MeshGpuBuffer& indices,
                                                 int32_t indexCount) {
    auto& positions = static_cast<VertexBuffer&>(vertices);
    auto& list = static_cast<VertexBuffer&>(indices);
    if (list.count() != indexCount) return;
    drawVertexBuffers(positions, nullptr, nullptr, list);
}

void GLCompositingContext::drawLines(const float* positions, int32_t, const uint16_t* indices,
                                     int32_t indexCount) {
    drawIndexedLines(positions, indices, indexCount);
}

namespace {

// Shape codes: colours with alpha from 32 on, extended line styles and the
// fill-rule flag in 83.
constexpr uint16_t kShapeCodeAlpha = 32;
constexpr uint16_t kShapeCodeExtended = 83;
constexpr uint16_t kShapeCodeStyleCounts = 22;
constexpr uint8_t kShapeWindingFlag = 0x04;

ShapeMeshGroup* groupOf(void* slot) {
    return slot ? dynamic_cast<ShapeMeshGroup*>(static_cast<CachedGpuShape*>(slot)) : nullptr;
}

// The character forgets the group the cache evicts.
void forgetEvictedGroup(void* data, MeshCacheEntry* entry) {
    auto* record = static_cast<CharacterRecord*>(data);
    for (void*& slot : record->meshes)
        if (slot && groupOf(slot) == entry) slot = nullptr;
}

} // namespace

bool GLCompositingContext::drawShape(CharacterRecord* record, const MATRIX& matrix,
                                     const ColorTransform& transform, const LayerRecord* blends,
                                     bool smoothBitmaps, int32_t contentVersion) {
    if (!record || !record->data || record->dataLength <= 0 || !currentTarget()) return false;
    ShapeMeshGroup* group = groupOf(record->meshes[0]);
    if (group && group->cache != &meshCache_) {
        // Another context's meshes: their buffers are not this context's.
        group->release();
        group = nullptr;
    }
    if (!group) {
        record->meshes[0] = nullptr;
        ShapeMeshSource source;
        source.data = static_cast<const uint8_t*>(record->data);
        source.length = record->dataLength;
        const uint16_t code = record->definitionCode;
        source.extendedLines = code == kShapeCodeExtended;
        source.extendedCounts = code >= kShapeCodeStyleCounts;
        source.winding =
            code == kShapeCodeExtended && contentVersion >= 10 && (record->shapeFlags & kShapeWindingFlag);
        source.styles.movie = record->content;
        source.styles.withAlpha = code >= kShapeCodeAlpha;
        source.styles.smoothingOverride = smoothBitmaps;
        source.styles.rootContentVersion = contentVersion;
        group = buildShapeMeshes(source, meshBuilder_);
        // A shape whose styles or records cannot be read draws nothing.
        if (!group) return true;
        ++shapeGroupsBuilt_;
        group->setEvictionCallback(forgetEvictedGroup, record);
        meshCache_.insert(group);
        record->meshes[0] = static_cast<CachedGpuShape*>(group);
    }
    GpuRenderState state;
    state.matrix = matrix;
    state.colorTransform = transform;
    if (blends) {
        const int32_t n = std::min<int32_t>(blends->depth, BlendModeList::kCapacity);
        state.blends.count = uint8_t(n);
        std::copy(blends->ids, blends->ids + n, state.blends.ids);
        std::copy(blends->kinds, blends->kinds + n, state.blends.modes);
    }
    group->draw(this, state, nullptr);
    return true;
}

} // namespace player
