// The compositing context as the meshes draw through it: fills and strokes
// set up for a mesh's triangles or lines, the draws from client memory and
// buffer objects, and the GL error check of the uploads.
#include <algorithm>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/display/CharacterRecord.h"
#include "player/foundation/ContentVersions.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/mesh/GraphicsMeshGroup.h"
#include "player/render/gl/mesh/MeshPathSink.h"
#include "player/render/gl/mesh/MorphMesh.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/styles/MorphMeshes.h"
#include "player/render/gl/styles/ShapeMeshes.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/vector/GraphicsGpu.h"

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
    if (state.scale9)
        return setFill(state, state.scale9, kind, fill, stroke ? &style : nullptr, 0, state.scale9Mapping);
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

void GLCompositingContext::drawMeshTriangles(const float* positions, const float* offsets,
                                             int32_t vertexCount, const uint32_t* indices, int32_t indexCount,
                                             uint64_t pointsStamp, uint64_t indicesStamp) {
    if (batchTriangles(positions, offsets, vertexCount, indices, indexCount, pointsStamp, indicesStamp))
        return;
    drawClientElements(hostgl::kTriangles, positions, offsets, vertexCount, indices, indexCount);
}

void GLCompositingContext::beginPointSet(int32_t pointCount) {
    if (pointStamps_.size() < size_t(pointCount)) {
        pointStamps_.resize(size_t(pointCount), 0);
        pointSlots_.resize(size_t(pointCount), 0);
    }
    if (++pointStamp_ == 0) {
        std::fill(pointStamps_.begin(), pointStamps_.end(), 0u);
        pointStamp_ = 1;
    }
}

bool GLCompositingContext::drawClientElements(uint32_t mode, const float* positions, const float* normals,
                                              int32_t vertexCount, const uint32_t* indices, int32_t count) {
    if (skipDraws_) return true;
    hostgl::GlContext* g = gl();
    if (!g || !positions || !indices || count <= 0 || vertexCount <= 0) return false;
    beginDraw();
    const auto draw = [&](const float* points, const float* offsets, int32_t n, uint32_t type,
                          const void* list) {
        setAttribute(0, 2, hostgl::kFloat, false, 0, points);
        if (offsets) setAttribute(1, 2, hostgl::kFloat, false, 0, offsets);
        g->DrawElements(mode, n, type, list);
        if (offsets) disableAttribute(1);
    };
    if (vertexCount <= kNarrowIndexVertices) {
        narrowIndices_.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) narrowIndices_[size_t(i)] = uint16_t(indices[i]);
        draw(positions, normals, count, hostgl::kUnsignedShort, narrowIndices_.data());
        return true;
    }
    if (wideIndices_) {
        draw(positions, normals, count, hostgl::kUnsignedInt, indices);
        return true;
    }
    // Whole primitives in order, each draw's points (and normals) copied
    // out and its indices renumbered from 0 until the next primitive would
    // pass kNarrowIndexVertices; a primitive naming a point the mesh does
    // not have is left out.
    const int32_t per = mode == hostgl::kLines ? 2 : 3;
    beginPointSet(vertexCount);
    int32_t used = 0;
    narrowIndices_.clear();
    splitPoints_.clear();
    splitNormals_.clear();
    const auto flush = [&] {
        if (!narrowIndices_.empty())
            draw(splitPoints_.data(), normals ? splitNormals_.data() : nullptr,
                 int32_t(narrowIndices_.size()), hostgl::kUnsignedShort, narrowIndices_.data());
        narrowIndices_.clear();
        splitPoints_.clear();
        splitNormals_.clear();
        used = 0;
        beginPointSet(vertexCount);
    };
    for (int32_t first = 0; first + per <= count; first += per) {
        int32_t fresh = 0;
        bool named = true;
        for (int32_t j = 0; j < per; ++j) {
            const uint32_t k = indices[first + j];
            if (k >= uint32_t(vertexCount)) named = false;
            // A point repeated within the primitive counts once at most.
            else if (!inPointSet(k))
                ++fresh;
        }
        if (!named) continue;
        if (used + fresh > kNarrowIndexVertices) flush();
        for (int32_t j = 0; j < per; ++j) {
            const uint32_t k = indices[first + j];
            if (addToPointSet(k, used)) {
                splitPoints_.insert(splitPoints_.end(), {positions[2 * k], positions[2 * k + 1]});
                if (normals) splitNormals_.insert(splitNormals_.end(), {normals[2 * k], normals[2 * k + 1]});
            }
            narrowIndices_.push_back(pointSlots_[k]);
        }
    }
    flush();
    return true;
}

bool GLCompositingContext::drawStencilFill(const GpuRenderState& state, const MeshProjection* projection,
                                           const GPUFill& fill, const MATRIX* fitted, bool evenOdd,
                                           const float* vertices, int32_t vertexCount, const float* box,
                                           uint32_t windingBound) {
    // What is batched draws first, under the state it was batched in.
    RenderTargetState* target = currentTarget();
    if (!vertices || vertexCount < 3 || !target || !gl()) return false;
    // The count takes the bits below the lowest clip bit: k bits hold a
    // winding exactly while it stays under 2^k (under even-odd, with one
    // bit). With fewer under the clips the fill is counted and covered in a
    // layer of its own, whose stencil holds no clip, and the layer is
    // composed through the clips by the fill's blend mode.
    const uint32_t below = target->bitsBelowClips();
    const bool wraps = evenOdd ? below == 0 : windingBound > below;
    const bool clipped = (target->bitsInEffect | target->bitsWriting) != 0;
    if (wraps && clipped && !maskCapture_ && skipDraws_ == 0) {
        int32_t mode = resolveBlendMode(&state.blends, 1);
        if (mode == 0) mode = 1;
        GpuRenderState plain = state;
        plain.blends = BlendModeList{};
        if (pushLayer(nullptr)) {
            ++stencilFillLayers_;
            const bool drawn = drawStencilFill(plain, projection, fill, fitted, evenOdd, vertices,
                                               vertexCount, box, windingBound);
            popLayer(mode);
            return drawn;
        }
    }
    if (!beginStencilFill(evenOdd)) return false;
    // The counting passes write no colour: an opaque solid program with no
    // colour transform or blend, so that nothing the fill's own state says
    // skips them.
    GpuRenderState counting = state;
    counting.colorTransform.setIdentity();
    counting.blends = BlendModeList{};
    solidFill_.setColor(0xFF000000);
    const auto pass = [&](const GpuRenderState& passState, const GPUFill& passFill, bool overBox) {
        if (!prepareFill(passState, projection, kFill, passFill, nullptr, fitted) || skipDraws_) return;
        if (overBox) {
            drawRect(box[0], box[1], box[2], box[3]);
            return;
        }
        hostgl::GlContext* g = gl();
        if (!g) return;
        beginDraw();
        setAttribute(0, 2, hostgl::kFloat, false, 0, vertices);
        g->DrawArrays(hostgl::kTriangles, 0, vertexCount - vertexCount % 3);
    };
    pass(counting, solidFill_, box != nullptr);
    stencilFillWinding();
    pass(counting, solidFill_, false);
    stencilFillCover();
    pass(state, fill, box != nullptr);
    endStencilFill();
    return true;
}

void GLCompositingContext::drawBufferedTriangles(MeshGpuBuffer& vertices, MeshGpuBuffer& indices,
                                                 int32_t indexCount, const float* points, int32_t pointCount,
                                                 const uint32_t* triangles, uint64_t pointsStamp,
                                                 uint64_t indicesStamp) {
    auto& positions = static_cast<VertexBuffer&>(vertices);
    auto& list = static_cast<VertexBuffer&>(indices);
    // A list the buffer could not hold (more points than 16-bit indices
    // name, on a device without 32-bit ones) is drawn from client memory.
    const bool unheld = list.count() == 0 && indexCount > 0 && points && triangles;
    if (list.count() != indexCount && !unheld) return;
    if (points && triangles &&
        batchTriangles(points, nullptr, pointCount, triangles, indexCount, pointsStamp, indicesStamp))
        return;
    if (unheld) {
        drawClientElements(hostgl::kTriangles, points, nullptr, pointCount, triangles, indexCount);
        return;
    }
    drawVertexBuffers(positions, nullptr, nullptr, list);
}

void GLCompositingContext::drawLines(const float* positions, int32_t vertexCount, const uint32_t* indices,
                                     int32_t indexCount) {
    drawClientElements(hostgl::kLines, positions, nullptr, vertexCount, indices, indexCount);
}

namespace {

// Shape codes: colours with alpha from 32 on, extended line styles and the
// fill-rule flag in 83; morph code 84 has the extended line styles.
constexpr uint16_t kShapeCodeAlpha = 32;
constexpr uint16_t kShapeCodeExtended = 83;
constexpr uint16_t kShapeCodeStyleCounts = 22;
constexpr uint16_t kMorphCodeExtended = 84;
constexpr uint8_t kShapeWindingFlag = 0x04;
// Edges past this many twips from the origin need the builder's wide split.
constexpr int32_t kNarrowCoordinateLimit = 32767;

template <class Group>
Group* groupOf(void* slot) {
    return slot ? dynamic_cast<Group*>(static_cast<CachedGpuShape*>(slot)) : nullptr;
}

// The character forgets the group the cache evicts.
void forgetEvictedGroup(void* data, MeshCacheEntry* entry) {
    auto* record = static_cast<CharacterRecord*>(data);
    for (void*& slot : record->meshes)
        if (slot && groupOf<MeshCacheEntry>(slot) == entry) slot = nullptr;
}

bool wideCoordinates(const CharacterRecord& record) {
    const SRECT& b = record.edgeBounds;
    if (b.isEmpty()) return false;
    return b.xmin < -kNarrowCoordinateLimit || b.ymin < -kNarrowCoordinateLimit ||
           b.xmax > kNarrowCoordinateLimit || b.ymax > kNarrowCoordinateLimit;
}

GpuRenderState renderStateOf(const MATRIX& matrix, const ColorTransform& transform, const LayerRecord* blends,
                             const Scale9Record* grid) {
    GpuRenderState state;
    state.matrix = matrix;
    state.scale9 = grid;
    state.colorTransform = transform;
    if (blends) {
        const int32_t n = std::min<int32_t>(blends->depth, BlendModeList::kCapacity);
        state.blends.count = uint8_t(n);
        std::copy(blends->ids, blends->ids + n, state.blends.ids);
        std::copy(blends->kinds, blends->kinds + n, state.blends.modes);
    }
    return state;
}

// The group cached in the character's slot for this context, or null
// (another context's group is released: its buffers are not this one's).
template <class Group>
Group* cachedGroup(CharacterRecord* record, int32_t variant, MeshCache& cache) {
    void*& slot = record->meshes[variant];
    Group* group = groupOf<Group>(slot);
    if (slot && (!group || group->cache != &cache)) {
        static_cast<CachedGpuShape*>(slot)->release();
        slot = nullptr;
        group = nullptr;
    }
    return group;
}

template <class Group>
void keepGroup(CharacterRecord* record, int32_t variant, MeshCache& cache, Group* group) {
    group->setEvictionCallback(forgetEvictedGroup, record);
    record->meshes[variant] = static_cast<CachedGpuShape*>(group);
    cache.insert(group);
}

// The font forgets the glyph mesh the cache evicts.
void forgetEvictedGlyph(void* data, MeshCacheEntry* entry) {
    static_cast<CharacterRecord*>(data)->forgetGlyphMesh(
        static_cast<CachedGpuShape*>(static_cast<ShapeMeshGroup*>(entry)));
}

// The list forgets the group the cache evicts.
void forgetEvictedGraphics(void* data, MeshCacheEntry* entry) {
    static_cast<GraphicsCommandList*>(data)->forgetGpuShape(static_cast<GraphicsMeshGroup*>(entry));
}

} // namespace

bool GLCompositingContext::drawGraphics(GraphicsCommandList& list, const MATRIX& matrix,
                                        const ColorTransform& transform, const LayerRecord* blends,
                                        const Scale9Record* grid) {
    if (!currentTarget()) return false;
    const int32_t variant = meshVariant();
    CachedGpuShape* cached = list.gpuShape(variant);
    auto* group = dynamic_cast<GraphicsMeshGroup*>(cached);
    if (cached && (!group || group->cache != &meshCache_)) {
        // Another context's (or renderer's) shape: its buffers are not ours.
        list.forgetGpuShape(cached);
        cached->release();
        group = nullptr;
    }
    if (!group) {
        MeshPathSink sink(meshBuilder_);
        group = new GraphicsMeshGroup(GraphicsGpu::buildShape(list, sink, &sink));
        group->setEvictionCallback(forgetEvictedGraphics, &list);
        list.setGpuShape(variant, group);
        meshCache_.insert(group);
    }
    group->draw(this, renderStateOf(matrix, transform, blends, grid));
    return true;
}

ShapeMeshGroup* GLCompositingContext::keptGroupOf(const CharacterRecord* record, int32_t variant) const {
    if (runIndex_ >= keptRuns_.size() || (runState_ != kRunComparing && runState_ != kRunNone))
        return nullptr;
    const KeptRun& run = keptRuns_[runIndex_];
    const size_t matched = runState_ == kRunComparing ? runMatched_ : 0;
    size_t at = runState_ == kRunComparing ? runShape_ : 0;
    while (at < run.shapes.size() && run.shapes[at].firstDraw < matched) ++at;
    if (at == run.shapes.size() || run.shapes[at].firstDraw != matched ||
        run.shapes[at].values.record != record)
        return nullptr;
    // Compared as addresses first: the group may be gone, its slot then
    // holding another or nothing.
    auto* group = const_cast<ShapeMeshGroup*>(run.shapes[at].values.group);
    const void* slot = record->meshes[variant];
    if (slot != static_cast<const void*>(static_cast<const CachedGpuShape*>(group))) return nullptr;
    return group->cache == &meshCache_ ? group : nullptr;
}

bool GLCompositingContext::drawShape(CharacterRecord* record, const MATRIX& matrix,
                                     const ColorTransform& transform, const LayerRecord* blends,
                                     bool smoothBitmaps, int32_t contentVersion, const Scale9Record* grid) {
    if (!record || !record->data || record->dataLength <= 0 || !currentTarget()) return false;
    const int32_t variant = meshVariant();
    ShapeMeshGroup* group = keptGroupOf(record, variant);
    if (!group) group = cachedGroup<ShapeMeshGroup>(record, variant, meshCache_);
    if (!group) {
        ShapeMeshSource source;
        source.data = static_cast<const uint8_t*>(record->data);
        source.length = record->dataLength;
        const uint16_t code = record->definitionCode;
        source.extendedLines = code == kShapeCodeExtended;
        source.extendedCounts = code >= kShapeCodeStyleCounts;
        source.winding = code == kShapeCodeExtended && contentVersion >= contentversion::kShapeWindingRule &&
                         (record->shapeFlags & kShapeWindingFlag);
        source.wideSplit = wideCoordinates(*record);
        source.styles.movie = record->content;
        source.styles.withAlpha = code >= kShapeCodeAlpha;
        source.styles.smoothingOverride = smoothBitmaps;
        source.styles.rootContentVersion = contentVersion;
        group = buildShapeMeshes(source, meshBuilder_);
        // A shape whose styles or records cannot be read draws nothing.
        if (!group) return true;
        ++shapeGroupsBuilt_;
        keepGroup(record, variant, meshCache_, group);
    }
    // In a frame the same shape drawn the same way at the same place as in
    // the last frame is answered by the kept run, its meshes unwalked.
    KeptShapeValues kept;
    const bool keepable = keptShapeValuesOf(kept, record, group, matrix, transform, blends, smoothBitmaps,
                                            contentVersion, grid);
    if (keepable) {
        applyPendingClears();
        if (keptShapeDrawn(kept, transform)) {
            group->touch();
            return true;
        }
    }
    const uint8_t state = runState_;
    const size_t run = runIndex_;
    const size_t first = state == kRunRecording   ? keptRuns_[run].draws.size()
                         : state == kRunComparing ? runMatched_
                                                  : 0;
    const uint64_t uses = glUses_;
    group->draw(this, renderStateOf(matrix, transform, blends, grid), nullptr);
    // Kept when its draws all went into this run (recorded, or matched
    // draw by draw) and nothing else touched the GL (the stamps as the walk
    // left them).
    if (keepable && runIndex_ == run && glUses_ == uses && runState_ != kRunNone &&
        keptShapeValuesOf(kept, record, group, matrix, transform, blends, smoothBitmaps, contentVersion,
                          grid))
        keepShape(kept, first);
    return true;
}

bool GLCompositingContext::drawGlyph(CharacterRecord* font, uint32_t glyph, const uint8_t* outline,
                                     int32_t length, const MATRIX& matrix, const ColorTransform& transform,
                                     const LayerRecord* blends, uint32_t argb, const Scale9Record* grid) {
    if (!font || !currentTarget()) return false;
    // Without a grid the mesh holds the device points the rasterizer
    // rounds the outline to (to whole subpixels), one mesh for each linear
    // part of the matrix: its edges fall where the software's do, and the
    // translation, whole subpixels too, is added in the draw. Through a
    // grid the mesh keeps the outline's units and the slices map it.
    OutlinePlacement placement;
    placement.matrix = matrix;
    if (!grid) placement.shiftY = glyphShift();
    const GlyphMeshKey key =
        grid ? GlyphMeshKey::outlineUnits(glyph) : GlyphMeshKey::placed(glyph, matrix, placement.shiftY);
    void* slot = font->findGlyphMesh(key);
    auto* group = slot ? dynamic_cast<ShapeMeshGroup*>(static_cast<CachedGpuShape*>(slot)) : nullptr;
    if (slot && (!group || group->cache != &meshCache_)) {
        // Another context's mesh: its buffers are not ours.
        font->forgetGlyphMesh(slot);
        static_cast<CachedGpuShape*>(slot)->release();
        group = nullptr;
    }
    if (!group) {
        group = buildOutlineMesh(outline, length, meshBuilder_, false, grid ? nullptr : &placement);
        if (!group) return true;
        if (!group->first || group->first->isEmpty()) {
            // Nothing to fill (a space): nothing is kept.
            group->release();
            return true;
        }
        if (!font->cacheGlyphMesh(key, static_cast<CachedGpuShape*>(group))) {
            group->release();
            return true;
        }
        ++glyphMeshesBuilt_;
        group->setEvictionCallback(forgetEvictedGlyph, font);
        meshCache_.insert(group);
    }
    GPUSolidFill fill(argb);
    MATRIX placed = matrix;
    if (!grid) {
        const float unit = 1.0f / float(OutlinePlacement::kUnits);
        placed = MATRIX::floating(unit, 0, 0, unit, matrix.tx, matrix.ty);
    }
    const GpuRenderState state = renderStateOf(placed, transform, blends, grid);
    for (ShapeMesh* mesh = group->first; mesh; mesh = mesh->next)
        mesh->tessellateShape(this, state, nullptr, &fill);
    group->touch();
    return true;
}

// The rasterizer takes each subpixel row's edge crossing at the row's top,
// so that a slanted edge covers as if it lay lower than where the samples
// of a multisampled pixel find it. A placed glyph goes down as far towards
// that as the samples allow without an edge along an axis (on whole
// subpixels) passing one: the standard patterns put n samples at odd
// multiples of 1/(2n) pixel on each axis, 1/(2n) pixel from every subpixel
// line when the subpixels across a pixel divide n. Just short of that; no
// move where they do not divide it.
int32_t GLCompositingContext::glyphShift() {
    if (targetSamples_ < 0) {
        int32_t samples = 0;
        if (hostgl::GlContext* g = gl()) g->GetIntegerv(hostgl::kSamples, &samples);
        targetSamples_ = std::max(samples, 0);
    }
    const int32_t n = std::max(targetSamples_, 1), f = std::max(aaFactor_, 1);
    if (n % f != 0) return 0;
    return OutlinePlacement::kUnits * f / (2 * n) - 1;
}

void GLCompositingContext::fillTextHighlight(const SRECT& rect, const MATRIX& matrix, uint32_t argb,
                                             const LayerRecord* blends) {
    if (rect.isEmpty() || !currentTarget()) return;
    GPUSolidFill fill(argb);
    fill.translucent = (argb >> 24) != 0xFF;
    const GpuRenderState state = renderStateOf(matrix, ColorTransform(), blends, nullptr);
    if (!setFill(state, 0, fill, nullptr, 0)) return;
    drawRect(float(rect.xmin), float(rect.ymin), float(rect.xmax), float(rect.ymax));
}

bool GLCompositingContext::drawMorphShape(CharacterRecord* record, float ratio, const MATRIX& matrix,
                                          const ColorTransform& transform, const LayerRecord* blends,
                                          bool smoothBitmaps, int32_t contentVersion,
                                          const Scale9Record* grid) {
    if (!record || !record->data || record->dataLength <= 0 || !currentTarget()) return false;
    const int32_t variant = meshVariant();
    MorphMeshGroup* group = cachedGroup<MorphMeshGroup>(record, variant, meshCache_);
    if (!group) {
        MorphMeshSource source;
        source.data = static_cast<const uint8_t*>(record->data);
        source.length = record->dataLength;
        source.extendedLines = record->definitionCode == kMorphCodeExtended;
        source.wideSplit = wideCoordinates(*record);
        source.styles.movie = record->content;
        source.styles.withAlpha = true;
        source.styles.smoothingOverride = smoothBitmaps;
        source.styles.rootContentVersion = contentVersion;
        group = buildMorphMeshes(source, morphRecorder_);
        if (!group) return true;
        ++morphGroupsBuilt_;
        keepGroup(record, variant, meshCache_, group);
    }
    group->draw(this, renderStateOf(matrix, transform, blends, grid), nullptr, ratio);
    return true;
}

} // namespace player
