#include "player/display/RenderSupport.h"

#include <new>

#include "player/display/DisplayHost.h"
#include "player/display/RenderStateRecord.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

namespace {
bool isBandContext(const RasterContext* raster) {
    return raster && raster->bandIndex != -1;
}

constexpr int32_t kStaticTextOwner = 4;
constexpr int32_t kEditTextOwner = 9;
constexpr int32_t kTextLineOwner = 14;
} // namespace

bool makeBlendEntry(BlendStack& stack, int32_t i, RasterContext* raster) {
    LayerTransform*& entry = stack.transforms[i];
    if (!entry) {
        if (isBandContext(raster)) {
            // A null block means the band's arena is exhausted.
            void* memory =
                raster->tempAllocator ? raster->tempAllocator->allocate(sizeof(LayerTransform)) : nullptr;
            entry = memory ? new (memory) LayerTransform() : nullptr;
        } else {
            entry = new (std::nothrow) LayerTransform();
        }
        if (!entry) return false;
    }
    delete entry->table;
    *entry = LayerTransform();
    return true;
}

bool setBlendEntryTransform(BlendStack& stack, int32_t i, const LayerTransform* source,
                            RasterContext* raster) {
    if (!source) {
        freeBlendEntry(stack, i, raster);
        return true;
    }
    if (!makeBlendEntry(stack, i, raster)) return false;
    stack.transforms[i]->transform = source->transform;
    return true;
}

void freeBlendEntry(BlendStack& stack, int32_t i, RasterContext* raster) {
    LayerTransform*& entry = stack.transforms[i];
    if (!entry) return;
    delete entry->table;
    entry->table = nullptr;
    if (!isBandContext(raster)) delete entry;
    entry = nullptr;
}

void releaseBlendStack(BlendStack& stack, RasterContext* raster) {
    for (int32_t i = 0; i < stack.depth && i < BlendStack::kMaxLevels; ++i) {
        freeBlendEntry(stack, i, raster);
        stack.shaders[i] = nullptr;
    }
}

void DrawState::copy(DrawState& destination, const DrawState& source, RasterContext* raster) {
    destination.matrix = source.matrix;
    destination.colorTransform = source.colorTransform;
    copyLayerRecord(destination.blendStack, source.blendStack, raster);
}

void DrawState::concatNode(const MATRIX& nodeMatrix, const ColorTransform* nodeTransform) {
    MATRIX node = nodeMatrix;
    MATRIX::concat(node, matrix, matrix);
    if (nodeTransform) colorTransform.concat(*nodeTransform);
}

void DrawState::combineForHitTest(DrawState& out, const MATRIX& parentMatrix,
                                  const ColorTransform* parentTransform, const MATRIX& nodeMatrix,
                                  const ColorTransform* nodeTransform) {
    MATRIX node = nodeMatrix;
    MATRIX parent = parentMatrix;
    MATRIX::concat(node, parent, out.matrix);
    const ColorTransform parentCx = parentTransform ? *parentTransform : ColorTransform{};
    if (nodeTransform)
        ColorTransform::concatInto(out.colorTransform, parentCx, *nodeTransform);
    else
        out.colorTransform = parentCx;
    out.blendStack.depth = 0;
}

SurfaceOwnerTag::SurfaceOwnerTag(SurfaceMemoryList* list, RenderStateRecord* owner, BitmapSurface* surface,
                                 int32_t purpose, int32_t ownerValue)
    : list_(list), purpose_(purpose), owner_(owner), surface_(surface), ownerValue_(ownerValue) {
    if (surface) size_ = int64_t(surface->byteSize());
}

SurfaceOwnerTag::~SurfaceOwnerTag() {
    if (list_) list_->unlink(this);
}

int64_t SurfaceOwnerTag::byteSize() const {
    const int64_t current = surface_ ? int64_t(surface_->byteSize()) : 0;
    return current ? current : size_;
}

bool SurfaceOwnerTag::canPurge() const {
    if (owner_ && owner_->drawing) return false;
    if (ownerValue_ == kStaticTextOwner || ownerValue_ == kEditTextOwner || ownerValue_ == kTextLineOwner)
        return false;
    const uint32_t surfaceFlags = owner_ ? owner_->surfaceFlags : 0;
    if (owner_ && surface_ == owner_->filterSurface)
        return !(surfaceFlags & RenderStateRecord::kFilterSurfaceLocked);
    return !(surfaceFlags & (RenderStateRecord::kContentSurfaceLocked | RenderStateRecord::kDrawsThreeD));
}

void SurfaceOwnerTag::purge() {
    if (!owner_) return;
    owner_->subpixelLocked = 1;
    BitmapSurface** slot = nullptr;
    if (surface_ && surface_ == owner_->filterSurface)
        slot = &owner_->filterSurface;
    else if (surface_ && surface_ == owner_->surface)
        slot = &owner_->surface;
    if (!slot) return;
    if (owner_->displayList && list_) list_->setGpuVectorsPending(owner_);
    // The composite bitmap shows the surface no longer.
    if (owner_->surfaceBitmap) owner_->surfaceBitmap->attachSurface(nullptr, 0, 0);
    BitmapSurface* released = *slot;
    *slot = nullptr;
    // Releasing the surface deletes this tag with it: the owner lets go.
    if (owner_->contentTag == this) owner_->contentTag = nullptr;
    if (owner_->filterTag == this) owner_->filterTag = nullptr;
    if (list_) list_->releaseSurface(released);
}

void SurfaceOwnerTag::releaseIdleLock() {
    if (!owner_ || owner_->drawing || !surface_) return;
    const uint32_t bit = surface_ == owner_->filterSurface ? RenderStateRecord::kFilterSurfaceLocked
                         : surface_ == owner_->surface     ? RenderStateRecord::kContentSurfaceLocked
                                                           : 0;
    if (!bit || !(owner_->surfaceFlags & bit)) return;
    surface_->unlock(0);
    owner_->surfaceFlags &= ~bit;
}

void SurfaceOwnerTag::touch() {
    if (list_) list_->touch(this);
}

void addLineEdge(SPOINT p, SPOINT q, RColor* fill, uint8_t rule, REdge** listHead, EdgeBuilder* builder) {
    if (builder) {
        SCURVE segment;
        segment.setLine(p, q);
        builder->addSegment(segment);
        return;
    }
    if (p.y == q.y || !listHead) return;
    REdge* edge = new (std::nothrow) REdge;
    if (!edge) return;
    const bool down = p.y < q.y;
    const SPOINT top = down ? p : q;
    const SPOINT bottom = down ? q : p;
    edge->x1 = top.x;
    edge->y1 = top.y;
    edge->x2 = bottom.x;
    edge->y2 = bottom.y;
    edge->cx = int32_t((int64_t(top.x) + bottom.x) >> 1);
    edge->cy = int32_t((int64_t(top.y) + bottom.y) >> 1);
    edge->isStraight = 1;
    edge->rule = rule;
    edge->direction = down ? 1 : -1;
    edge->fill1 = fill;
    edge->next = *listHead;
    *listHead = edge;
}

} // namespace player
