// Direct draw paths of the render walk: a script bitmap shown unscaled on
// whole device pixels is copied straight into the target surface instead
// of being painted as a bitmap-filled rectangle of edges; over a surface
// with a hardware target, a node of solid upright rectangles is filled by
// the target and a whole tree may be handed to its compositor.
#include <algorithm>
#include <cstdint>
#include <new>

#include "player/display/DisplayList.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/Scale9Mapper.h"
#include "player/foundation/ContentVersions.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/GpuFrameSink.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/HardwareTarget.h"
#include "player/render/soft/vector/GraphicsEdges.h"

namespace player {

namespace {

bool transformIsIdentity(const ColorTransform& cx) {
    return cx.aMul == 256 && cx.rMul == 256 && cx.gMul == 256 && cx.bMul == 256 && cx.aAdd == 0 &&
           cx.rAdd == 0 && cx.gAdd == 0 && cx.bAdd == 0;
}

// Ordered pixel rectangle from (x, y) over a possibly negative size.
SRECT spanRect(int64_t x, int64_t y, int32_t width, int32_t height) {
    const int64_t x2 = x + width, y2 = y + height;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return SRECT{clamp(std::min(x, x2)), clamp(std::max(x, x2)), clamp(std::min(y, y2)),
                 clamp(std::max(y, y2))};
}

bool overlapsOrTouches(const SRECT& a, const SRECT& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

bool overlaps(const SRECT& a, const SRECT& b) {
    return !a.isEmpty() && !b.isEmpty() && a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax &&
           b.ymin < a.ymax;
}

// Blend modes the hardware compositor cannot take: "subtract", "invert",
// "alpha", "erase", "shader".
bool compositorRefusesBlend(uint8_t mode) {
    return mode == 9 || mode == 10 || mode == 11 || mode == 12 || mode == 15;
}

// The auxiliary flag telling that the node is drawn by the compositor.
constexpr uint32_t kCompositedFlag = 0x10;

// An edge that can side a solid rectangle: straight and vertical, filled
// by a solid colour.
bool solidVerticalEdge(const REdge* e) {
    return e->isStraight && e->x1 == e->x2 && e->fill1 && e->fill1->kind == RColor::kSolid;
}

} // namespace

HardwareTarget* hardwareTargetOf(const RasterContext* raster) {
    return raster && raster->surface ? raster->surface->hardwareTarget() : nullptr;
}

bool SObject::drawAsRectangles(RasterContext* raster, RColor* clip, DrawState& state) {
    HardwareTarget* target = hardwareTargetOf(raster);
    if (!target) return false;
    constexpr int32_t kMaxRectangles = 16;
    const REdge* pairs[kMaxRectangles][2];
    int32_t count = 0;
    for (const REdge* e = static_cast<const REdge*>(edges); e; e = e->next->next) {
        const REdge* second = e->next;
        if (count == kMaxRectangles || !second || !solidVerticalEdge(e) || !solidVerticalEdge(second) ||
            e->fill2 || e->x1 == second->x1 || e->y1 == e->y2)
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (pairs[i][0]->fill1 == e->fill1) return false;
        pairs[count][0] = e;
        pairs[count][1] = second;
        ++count;
    }
    SRECT clipRect;
    if (RColor::isFill(clip) && !rectangularClip(clip, &clipRect, true)) return false;

    const int32_t f = std::max(1, raster->aaFactor);
    auto toPixel = [f](int32_t v) { return int32_t((int64_t(v) + f / 2) / f); };
    for (int32_t i = count - 1; i >= 0; --i) {
        const REdge& left = *pairs[i][0];
        const REdge& right = *pairs[i][1];
        const int32_t top = std::max(std::min(left.y2, right.y1), raster->clip.ymin);
        const int32_t bottom = std::min(std::max(left.y2, right.y1), raster->clip.ymax);
        const int32_t x0 = toPixel(left.x1), x1 = toPixel(right.x1);
        SRECT r{std::min(x0, x1), std::max(x0, x1), toPixel(std::min(top, bottom)),
                toPixel(std::max(top, bottom))};
        if (r.xmin >= r.xmax || r.ymin >= r.ymax || !overlaps(r, raster->bounds)) continue;
        // The fill's colour already carries the colour transform.
        state.colorTransform.flags = 0;
        const SRECT whole{0, raster->surface->width(), 0, raster->surface->height()};
        SRECT::intersectionOf(r, r, whole);
        if (!clipRect.isEmpty() && !r.isEmpty()) SRECT::intersectionOf(r, r, clipRect);
        if (r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax) return false;
        const uint32_t argb = left.fill1->color.toArgb();
        // Nothing to fill for a transparent rectangle outside a layer.
        if (argb == 0 && state.blendStack.depth == 0) continue;
        flushAndReclip(raster, clip);
        if (!target->fillRect(r, argb, raster->targetLayer)) return false;
    }
    return true;
}

bool SObject::prepareCompositing(bool& layerOpened, HardwareTarget* compositor,
                                 const ColorTransform& incoming) {
    if (gpuInterfaceOf(this)) return true;
    layerOpened = false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record || !compositor) return false;
    record->auxFlags |= kCompositedFlag;
    // A node the compositor cannot take is painted in software.
    auto refuse = [record] {
        record->auxFlags &= ~kCompositedFlag;
        return false;
    };
    if (record->clipDepth != 0) return refuse();
    if (!(flags & kNodeVisible)) return true;
    if (record->maskLink && !(usesOwnSurface() && (flags & kIsMask))) return refuse();

    ColorTransform combined = incoming;
    combined.concat(record->colorTransform);
    const uint8_t mode = record->blendMode;
    if (compositorRefusesBlend(mode) || (mode >= 2 && is3D())) return refuse();

    bool accepted = true;
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        bool childLayer = false;
        if (!child->prepareCompositing(childLayer, compositor, combined)) {
            record->auxFlags &= ~kCompositedFlag;
            accepted = false;
        }
    }
    const bool ownLayer = mode > 1;
    if (!compositor->compositeNode(this, mode, ownLayer ? record->colorTransform : combined)) return refuse();
    if (ownLayer) layerOpened = true;
    return accepted;
}

bool SObject::composited() const {
    const SObjectAuxiliaryData* record = auxRead();
    return record && (record->auxFlags & kCompositedFlag);
}

bool SObject::drawBitmapOnGpu(IGPUCompositing* gpu, const DrawState& state) {
    if (kind != kScriptBitmapChar || !gpu) return false;
    auto* ref = character ? static_cast<BitmapFillRef*>(character->bitmap) : nullptr;
    if (!ref || !ref->bitmap) return true;
    SBitmapCore* bitmap = shownBitmapStore();
    if (!bitmap) return true;
    RasterContext* raster = rasterContext();
    const int32_t f =
        std::max(1, raster ? raster->aaFactor : DisplayList::sampleFactor(displayList(), host()));
    const SObjectAuxiliaryData* own = auxRead();
    MATRIX m = state.matrix;
    // A mask's geometry is not snapped.
    if (!(own && own->clipDepth != 0) && f >= 2 &&
        (ref->pixelSnapping == 1 || (ref->pixelSnapping == 2 && bitmapMappingExact(m, f)))) {
        m.tx = (m.tx + f / 2) & -f;
        m.ty = (m.ty + f / 2) & -f;
    }
    return gpu->drawBitmap(bitmap, character->shapeBounds, m, state.colorTransform,
                           state.blendStack.depth ? &state.blendStack : nullptr, ref->smoothing);
}

bool SObject::drawVideoOnGpu(IGPUCompositing* gpu, const DrawState& state) {
    if (kind != kVideoChar || !gpu || !character || (character->flags & CharacterRecord::kStageVideo))
        return false;
    const SObjectAuxiliaryData* aux = auxRead();
    if (!aux) return false;
    // The picture the node's edges would fill with.
    SBitmapCore* bitmap = nullptr;
    if (aux->videoStream)
        bitmap =
            aux->videoDecoder
                ? aux->videoDecoder->gpuPicture(this, host_ ? host_->videoDisplayContextOf(this) : nullptr)
                : nullptr;
    else
        bitmap = static_cast<SBitmapCore*>(aux->videoFrame);
    const SRECT& bounds = character->shapeBounds;
    // A frame the decoder put on the GPU stands in for the pixels. A frame
    // that is not there (its sink's context went or changed, or a software
    // draw took it back to the bitmap) is put there again, unless this
    // draw goes into a bitmap, which takes the pixels.
    bool onGpu = bitmap && frameSinkOf(bitmap) && frameSinkOf(bitmap)->holdsFrame();
    if (!onGpu && !aux->videoStream && aux->videoDecoder && !gpuSurfacesHeld() &&
        aux->videoDecoder->refreshGpuFrame(this)) {
        aux = auxRead();
        bitmap = aux ? static_cast<SBitmapCore*>(aux->videoFrame) : nullptr;
        onGpu = bitmap && frameSinkOf(bitmap) && frameSinkOf(bitmap)->holdsFrame();
    }
    if (!bitmap || (!bitmap->bits() && !onGpu) || bitmap->width() <= 0 || bitmap->height() <= 0 ||
        bounds.isEmpty())
        return false;
    const int32_t w = bitmap->width(), h = bitmap->height();
    // The bitmap's pixels (20 twips each) stretched over the bounds.
    MATRIX frame = MATRIX::fixed(int32_t((int64_t(bounds.xmax) - bounds.xmin) * 65536 / (int64_t(w) * 20)), 0,
                                 0, int32_t((int64_t(bounds.ymax) - bounds.ymin) * 65536 / (int64_t(h) * 20)),
                                 bounds.xmin, bounds.ymin);
    MATRIX m = state.matrix;
    MATRIX placed;
    MATRIX::concat(frame, m, placed);
    return gpu->drawBitmap(bitmap, SRECT{0, w * 20, 0, h * 20}, placed, state.colorTransform,
                           state.blendStack.depth ? &state.blendStack : nullptr,
                           (character->videoFlags & 1) != 0);
}

bool SObject::drawBitmapDirect(RasterContext* raster, const DrawState& state, const RColor* clip) {
    if (kind != kScriptBitmapChar) return true;
    if (!raster || !raster->surface || !raster->pixels) return false;
    // The GPU side has no bitmap draw of its own yet: such bitmaps go
    // through their edges.
    if (gpuInterfaceOf(this)) return false;
    auto* ref = character ? static_cast<BitmapFillRef*>(character->bitmap) : nullptr;
    if (!ref || !ref->bitmap) return true;
    SBitmapCore* bitmap = shownBitmapStore();
    if (!bitmap) return true;
    // Palette and other decoded-on-demand formats are painted as fills.
    if (bitmap->format() < kBitmap1555) return false;

    const int32_t f = std::max(1, raster->aaFactor);
    MATRIX m = state.matrix;
    const bool exact = bitmapMappingExact(m, f);
    if (f >= 2 && (ref->pixelSnapping == 1 || (ref->pixelSnapping == 2 && exact))) {
        m.tx = (m.tx + f / 2) & -f;
        m.ty = (m.ty + f / 2) & -f;
    }

    const SObjectAuxiliaryData* own = auxRead();
    if (!exact || m.tx % f != 0 || m.ty % f != 0 || clip || !transformIsIdentity(state.colorTransform) ||
        (own && own->clipDepth != 0) || (flags & kIsMask) || state.blendStack.depth != 0)
        return false;

    const int32_t w = bitmap->width(), h = bitmap->height();
    const SRECT dest = spanRect(m.tx / f, m.ty / f, w, h);
    const SRECT& area = raster->bounds; // surface ∩ the painted area, pixels
    if (area.isEmpty() || area.xmax <= area.xmin || area.ymax <= area.ymin || !overlapsOrTouches(dest, area))
        return true;

    const bool opaque = !bitmap->hasAlpha();
    if (!opaque && raster->format == 0) return false;

    // What lies beneath is painted now (or, under an opaque bitmap covering
    // the whole area, dropped); everything drawn after composes over the
    // copied pixels.
    const bool covers = opaque && dest.xmin <= area.xmin && dest.xmax >= area.xmax &&
                        dest.ymin <= area.ymin && dest.ymax >= area.ymax;
    if (!covers) paintBits(*raster);
    raster->reset();
    raster->composite = 1;

    const SRECT source{std::min(0, w), std::max(0, w), std::min(0, h), std::max(0, h)};
    CopySource pixels(bitmap, 0);
    // Only the rectangles being painted are written: pixels outside them
    // keep what the last frame left, which may lie above the bitmap.
    for (int32_t i = 0; i < raster->dirtyCount; ++i) {
        SRECT dirty = raster->dirtyRects[i];
        if (dirty.isEmpty()) continue;
        if (f != 1) dirty.scaleDownBySamples(f);
        SRECT target;
        SRECT::intersectionOf(target, dest, dirty);
        SRECT::intersectionOf(target, target, area);
        if (target.isEmpty() || target.xmax <= target.xmin || target.ymax <= target.ymin) continue;
        const SRECT from{source.xmin + (target.xmin - dest.xmin), source.xmin + (target.xmax - dest.xmin),
                         source.ymin + (target.ymin - dest.ymin), source.ymin + (target.ymax - dest.ymin)};
        copyPixelsCore(pixels, *raster->surface, from, SPOINT{target.xmin, target.ymin}, nullptr, nullptr,
                       false, nullptr);
    }
    return true;
}

namespace {

// Unites the edge bounds of a mask subtree (samples).
void maskSubtreeBounds(const SObject* mask, SRECT& out) {
    edgeListBounds(static_cast<const REdge*>(mask->edges), out);
    for (const SObject* child = mask->firstChild; child; child = child->nextSibling)
        maskSubtreeBounds(child, out);
}

} // namespace

void SObject::renderTextNode(RasterContext* raster, DrawState& state, RColor* clip,
                             SurfaceDrawingContext* direct, const Scale9Mapper* scale9) {
    const SObjectAuxiliaryData* record = auxRead();
    RichEdit* engine = record ? record->richEdit : nullptr;
    DisplayList* list = displayList();
    if (list && list->hasTextNodes && engine && engine->directDrawingAllowed() &&
        renderTextDirect(raster, state, direct, clip))
        return;
    buildEdges(state, scale9, false, false);
    if (gpuInterfaceOf(this) || !raster) return;
    const LayerRecord* layers = state.blendStack.depth ? &state.blendStack : nullptr;
    RColor* textClip = clip;
    if (engine) {
        if (engine->backgroundEdges() || engine->backgroundFills())
            raster->addShape(engine->backgroundEdges(), engine->backgroundFills(), clip, layers);
        if (RColor* area = engine->clipFill()) {
            raster->addShape(engine->clipEdges(), area, clip ? clip : RColor::chainEnd(), layers);
            textClip = area;
        }
    }
    if (edges || colors) raster->addShape(static_cast<REdge*>(edges), colors, textClip, layers);
}

bool SObject::renderTextDirect(RasterContext* raster, const DrawState& state, SurfaceDrawingContext* context,
                               RColor* clip) {
    const SObjectAuxiliaryData* record = auxRead();
    RichEdit* engine = record ? record->richEdit : nullptr;
    if (!engine) return false;
    // The GPU renderer draws device text through a platform bitmap of its
    // own; without one the text goes through glyph edges.
    if (gpuInterfaceOf(this)) return false;

    BitmapSurface* surface = context ? context->surface() : nullptr;
    bool straight = true;
    if (!context || surface) {
        const ColorTransform& cx = state.colorTransform;
        if (contentVersion() >= contentversion::kStraightDirectDraw)
            straight = (cx.flags == 0 || (cx.aMul == 256 && cx.aAdd == 0)) &&
                       (!RColor::isFill(clip) || rectangularClip(clip, nullptr, false));
    }
    if (surface && surface->format() == 0) {
        engine->buildGlyphEdges(raster, state, clip);
        return true;
    }
    if (state.blendStack.depth == 0 && straight) {
        if (!context) return false;
        if (!context->refusesDirectDrawing()) {
            if (raster) {
                if (hardwareTargetOf(raster))
                    raster->flushToTarget(raster->targetLayer);
                else
                    raster->paint();
            }
            engine->setDrawTransform(state.colorTransform);
            // The clip of the masks and scroll rectangles above, up to the
            // nearest surface being drawn into.
            SRECT collected;
            bool masks = false;
            for (const SObject* n = this; n; n = n->parent) {
                const SObjectAuxiliaryData* up = n->auxRead();
                if (!up) continue;
                if (n != this && up->surfaceState && up->surfaceState->surfaceActive) break;
                if (up->surfaceState && (up->surfaceState->features & RenderStateRecord::kScrollRect))
                    SRECT::unionOf(collected, collected, up->surfaceState->targetBounds);
                if (up->maskLink) {
                    maskSubtreeBounds(up->maskLink, collected);
                    masks = true;
                }
            }
            if (collected.isEmpty()) {
                engine->drawDirect(context, nullptr);
                return true;
            }
            SRECT meet;
            SRECT::intersectionOf(meet, collected, boundsCache);
            if (!meet.isEmpty() && meet.xmin < meet.xmax && meet.ymin < meet.ymax) {
                SRECT pixels = collected;
                const int32_t f = raster ? std::max(1, raster->aaFactor) : 1;
                if (f > 1) pixels.scaleDownBySamples(f);
                engine->drawDirect(context, &pixels);
            }
            // Later nodes stay clipped by what the paint consumed.
            if (raster && masks) reapplyAncestorClips(raster);
            if (raster) raster->setDisplayFlag();
            return true;
        }
    }
    if (surface && surface->hardwareTarget()) flushAndReclip(raster, clip);
    engine->buildGlyphEdges(raster, state, clip);
    return true;
}

VideoSlot::~VideoSlot() {
    releaseFrameEdges();
}

void VideoSlot::releaseFrameEdges() {
    REdge::freeList(frameEdges);
    frameEdges = nullptr;
    delete frameFill;
    frameFill = nullptr;
}

bool SObject::renderVideoNode(RasterContext* raster, const DrawState& state, RColor* clip, bool draw) {
    const SObjectAuxiliaryData* record = auxRead();
    VideoSlot* slot = record ? record->videoStream : nullptr;
    if (!slot) return false;
    const void* plane = host_ ? host_->stageVideoPlaneFor(this) : nullptr;
    SObject* display = slot->displayNode();
    HardwareTarget* target = hardwareTargetOf(raster);
    const bool stream = slot->isStream();

    if (draw && stream && (slot->status() == 1 || slot->status() == 4) && slot->hasOutput() &&
        slot->outputMode() != 2048 && !plane && !display && raster && character) {
        if (target) raster->flushToTarget(raster->targetLayer);
        const int32_t f = std::max(1, raster->aaFactor);
        SRECT dest;
        state.matrix.transformRect(character->shapeBounds, dest);
        dest.scaleDownBySamples(f);
        const int32_t w = slot->frameWidth(), h = slot->frameHeight();
        SRECT source{0, w, 0, h};
        SRECT cut;
        if (RColor::isFill(clip) && rectangularClip(clip, &cut, true)) {
            const int64_t dw = int64_t(dest.xmax) - dest.xmin, dh = int64_t(dest.ymax) - dest.ymin;
            SRECT inside;
            SRECT::intersectionOf(inside, dest, cut);
            if (dw > 0 && dh > 0 && !inside.isEmpty()) {
                // The source shrinks in the proportions of the destination.
                source = SRECT{
                    int32_t((inside.xmin - dest.xmin) * w / dw), int32_t((inside.xmax - dest.xmin) * w / dw),
                    int32_t((inside.ymin - dest.ymin) * h / dh), int32_t((inside.ymax - dest.ymin) * h / dh)};
                dest = inside;
            }
        }
        if (!(dest == slot->lastDestination)) {
            slot->setOutputRects(dest, source);
            slot->lastDestination = dest;
        }
        if (slot->frameReady() && !slot->holdsFrameBack()) {
            SRECT shown;
            SRECT::intersectionOf(shown, dest, raster->bounds);
            if (!target || !target->showsVideoRect(shown))
                addVideoFrameRect(raster, state, clip, character->shapeBounds);
        }
    }
    SBitmapCore* image = slot->frameImage();
    // The GPU renderer's textured rectangle is the other way to show it.
    if (!image || !target || gpuInterfaceOf(this)) {
        if (!display || plane) return false;
        if (!stream) return slot->namesSecondDisplay();
        return (slot->frameShownWord() & 1) != 0;
    }
    return false;
}

void SObject::addVideoFrameRect(RasterContext* raster, const DrawState& state, RColor* clip,
                                const SRECT& bounds) {
    const SObjectAuxiliaryData* record = auxRead();
    VideoSlot* slot = record ? record->videoStream : nullptr;
    if (!slot || !raster) return;
    slot->releaseFrameEdges();
    SBitmapCore* image = slot->frameImage();
    const int32_t w = slot->frameWidth(), h = slot->frameHeight();
    if (!image || w <= 0 || h <= 0 || bounds.isEmpty()) return;
    auto* fill = new (std::nothrow) RColor();
    if (!fill) return;
    // Frame pixels onto the bounds (twips), then the state's matrix.
    const MATRIX frame =
        MATRIX::fixed(int32_t((int64_t(bounds.xmax) - bounds.xmin) * 65536 / w), 0, 0,
                      int32_t((int64_t(bounds.ymax) - bounds.ymin) * 65536 / h), bounds.xmin, bounds.ymin);
    fill->setBitmap(&state.colorTransform, image,
                    uint8_t(BitmapFillData::kClamp | BitmapFillData::kHardEdges), frame,
                    MATRIX::identity(false));
    GraphicsEdges::prepareBitmapFillMatrix(*fill, *raster, contentVersion(), state.matrix, nullptr);
    if (image->hasAlpha()) fill->blend = 1;
    fill->raster = raster;
    fill->orderKey = 0;
    fill->setup(raster);
    slot->frameFill = fill;
    const SPOINT local[4] = {{bounds.xmin, bounds.ymin},
                             {bounds.xmax, bounds.ymin},
                             {bounds.xmax, bounds.ymax},
                             {bounds.xmin, bounds.ymax}};
    SPOINT corners[4];
    for (int i = 0; i < 4; ++i) state.matrix.transformPoint(local[i], corners[i]);
    for (int i = 0; i < 4; ++i) addStraightEdge(corners[i], corners[(i + 1) % 4], fill, &slot->frameEdges);
    if (slot->frameEdges)
        raster->addShape(slot->frameEdges, fill, clip, state.blendStack.depth ? &state.blendStack : nullptr);
}

} // namespace player
