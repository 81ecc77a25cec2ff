// The paint of one frame. The calculation pass turns the tree's changes
// into dirty rectangles of the stage record; then the rectangles are
// painted in one pass through the GPU interface, or in software one by one
// through the raster context: background, the render walk, the focus
// rectangle and the redraw-region outlines, then the bits.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "bytes/ByteOrder.h"
#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderRegions.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/ShapeEdges.h"
#include "player/display/SurfaceDrawingContext.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/telemetry/TelemetrySpan.h"

namespace player {

namespace {

constexpr uint32_t kFocusRectColor = 0xFFFFFF00;
// The focus rectangle's bars are this many device pixels wide.
constexpr int32_t kFocusBarPixels = 3;

// Four bars of width w along the inside of rect (samples), left, right,
// top and bottom, as one-sided edges of fill.
REdge* insideBars(const SRECT& rect, int32_t w, RColor* fill, RenderHost* host, int32_t aaFactor) {
    REdge* head = nullptr;
    EdgeSink sink(host, nullptr, &head);
    MATRIX identity;
    identity.setIdentity(false);
    const SRECT bars[4] = {
        {rect.xmin, std::min(rect.xmin + w, rect.xmax), rect.ymin, rect.ymax},
        {std::max(rect.xmax - w, rect.xmin), rect.xmax, rect.ymin, rect.ymax},
        {rect.xmin, rect.xmax, rect.ymin, std::min(rect.ymin + w, rect.ymax)},
        {rect.xmin, rect.xmax, std::max(rect.ymax - w, rect.ymin), rect.ymax},
    };
    for (const SRECT& bar : bars)
        if (!bar.isEmpty()) addRectEdges(bar, identity, fill, aaFactor, sink, nullptr);
    return head;
}

RColor* solidFill(RasterContext* raster, uint32_t argb) {
    auto* fill = new (std::nothrow) RColor();
    if (!fill) return nullptr;
    fill->setSolid(nullptr, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    fill->orderKey = 0;
    fill->setup(raster);
    return fill;
}

SObject* liveReferent(HXgc::GCWeakRef* ref) {
    return ref ? static_cast<SObject*>(ref->referent()) : nullptr;
}

} // namespace

void DisplayList::setRenderHost(RenderHost* host) {
    stageRecord->raster.player = host;
    stageRecord->raster.globals = host ? host->globals() : nullptr;
    if (host && !host->rasterTablesReady()) initRasterTables(*host);
}

void DisplayList::retireLayerTransform(LayerTransform* transform) {
    if (transform) retiredLayerTransforms_.push_back(transform);
}

void DisplayList::releaseRetiredLayerTransforms() {
    for (LayerTransform* transform : retiredLayerTransforms_) {
        delete transform->table;
        delete transform;
    }
    retiredLayerTransforms_.clear();
}

void DisplayList::calcDirty() {
    const bool suspended = player && player->renderingSuspended();
    IGPUCompositing* gpu = suspended ? nullptr : gpuInterface();
    if (gpu) gpu->beginFrameCalc();
    if (player && player->actionsHook()) return;
    TelemetrySpan span(raster && raster->player ? raster->player->telemetry() : nullptr, ".rend.calc");
    if (needsCalc) {
        if (RenderRegions* regions = player ? player->renderRegions() : nullptr) regions->dirtyWalkStarting();
        if (root_) {
            root_->calcSurfaceBounds(rootState.matrix, nullptr, nullptr);
            root_->calcTree(rootState, 0);
        }
        needsCalc = 0;
    }
    collectContentRegions();
}

void DisplayList::render() {
    rendering = 1;
    calcDirty();
    IGPUCompositing* gpu = gpuInterface();
    const int32_t factor = raster->aaFactor;
    if (displayContext && !displayContext->beginFrame(factor)) {
        // Nothing can be drawn now: the next render repaints everything.
        invalidateStage();
    } else {
        // A picture not kept between frames is painted whole.
        if (gpu && stageRecord->dirty.count > 0 && displayContext && !displayContext->keepsPicture())
            invalidateStage();
        if (stageRecord->dirty.count > 0 && stageRecord->surface) {
            coalesceRegions(stageRecord->dirty);
            SRECT kept[RegionList::kCapacity];
            int32_t count = 0;
            for (int32_t i = 0; i < stageRecord->dirty.count; ++i) {
                SRECT r = stageRecord->dirty.rects[i];
                if (factor != 1 && !r.isEmpty()) r.scaleDownBySamples(factor);
                if (r.xmin < r.xmax && r.ymin < r.ymax) kept[count++] = r;
            }
            if (gpu) {
                renderRegions(kept, count);
                for (int32_t i = 0; i < count; ++i) addScreenRegion(kept[i]);
            } else {
                for (int32_t i = 0; i < count; ++i) {
                    const bool failedBefore = player && player->contentError();
                    renderRegions(&kept[i], 1);
                    addScreenRegion(kept[i]);
                    if (!failedBefore && player && player->contentError()) break;
                }
            }
        }
        stageRecord->dirtyUnion.setEmpty();
        stageRecord->dirty.count = 0;
        if (displayContext) displayContext->endFrame();
    }
    rendering = 0;
    if (gpu) gpu->flushDeferred();
}

void DisplayList::renderRegions(const SRECT* rects, int32_t count) {
    if (count <= 0) return;
    IGPUCompositing* gpu = gpuInterface();
    if (!gpu && displayContext) displayContext->lock();
    auto leave = [&] {
        if (gpu)
            gpu->endPaint();
        else if (displayContext)
            displayContext->unlock();
    };
    SRECT u;
    for (int32_t i = 0; i < count; ++i) SRECT::unionOf(u, u, rects[i]);

    // Software painting needs the renderer's allocators, which come with
    // its host: without one the paint ends as with a surface that cannot
    // be locked.
    BitmapSurface* surface = stageRecord->surface;
    if (!surface || (!gpu && !raster->player) || !surface->lock(&u, 0)) {
        if (!gpu && displayContext) displayContext->unlock();
        return;
    }
    raster->setup(surface, &u, 0);
    raster->reset();
    raster->setDirtyRects(rects, count);
    DrawState identity;
    identity.matrix.setIdentity(player && player->usesFloatMatrices());
    updateCacheMatrixObjects(raster, identity);

    const uint32_t bg = transparent ? 0 : uint32_t(backgroundColor);
    // A 3D stage whose frame shows under the list leaves a transparent hole
    // in the background. On the GPU the display's present draws the frame
    // under the window; a frame the GPU could not show is drawn there from
    // its software copy, before the list.
    SRECT hole;
    const bool shown3D = view && view->stage3DUnderList(hole) && !hole.isEmpty() && hole.xmin < hole.xmax &&
                         hole.ymin < hole.ymax;
    const bool holed = !gpu && shown3D;
    // Where a software context shows stage-video planes under the list,
    // the list paints over a transparent area; the planes' pictures and
    // then the background colour go under what it painted.
    std::vector<SRECT> planeHoles;
    if (displayContext) displayContext->planeHoles(planeHoles);
    const bool underPlanes = !gpu && !planeHoles.empty();
    if (gpu) {
        gpu->setSampleFactor(raster->aaFactor);
        if (!gpu->beginPaint(rects, count, bg)) {
            surface->unlock(0);
            return;
        }
        // A GPU context draws its planes' pictures under what stays
        // transparent.
        for (const SRECT& h : planeHoles) gpu->punchRect(h);
        if (shown3D) drawStage3DCopyOnGpu(gpu, hole);
    } else if (transparent || bg == 0 || underPlanes) {
        // The area starts transparent and the paint composes over it.
        if (transparent || underPlanes || !displayContext || displayContext->clearsWithoutBackground()) {
            surface->fillRect(&u, 0);
        } else if (holed) {
            SRECT cleared;
            SRECT::intersectionOf(cleared, hole, u);
            if (!cleared.isEmpty()) surface->fillRect(&cleared, 0);
        }
        raster->composite = 1;
        clipToZeziz3A();
    } else {
        raster->setBackground(bg, false, holed ? &hole : nullptr, holed ? 1 : 0);
        clipToZeziz3A();
    }

    RenderRegions* regions = player ? player->renderRegions() : nullptr;
    const uint64_t regionStart = regions ? regions->regionTime() : 0;
    if (root_) {
        // With text nodes on the list the walk gets a drawing context over
        // the surface (the painted area in software), into which device
        // text may be drawn straight.
        std::unique_ptr<SurfaceDrawingContext> direct;
        if (wantsDeviceTextTarget()) direct = SurfaceDrawingContext::create(surface, gpu ? nullptr : &u);
        root_->updateTree(raster, rootState, nullptr, direct.get(), nullptr, 0);
    }
    if (regions) {
        // The whole pass over the area it painted.
        regions->sendRegion(".rend.update", nullptr, u, 1, regionStart, false);
        regions->renderPassDone();
    }

    if (player && player->contentError()) {
        raster->reset();
        releaseRetiredLayerTransforms();
        leave();
        surface->unlock(0);
        return;
    }

    RColor* focusFill = nullptr;
    REdge* focusEdges = drawFocusRect(focusFill, stageRecord);
    const bool outlines = player && player->showsRedrawRegions();
    if (gpu) {
        if (outlines) {
            SRECT painted = u;
            painted.scaleBy(raster->aaFactor);
            gpu->strokeRect(painted, 1, 0xFF000000u | bytes::loadLe24(outlineColor));
        }
    } else if (outlines) {
        SRECT painted = u;
        painted.scaleBy(raster->aaFactor);
        RColor* outlineFill = nullptr;
        REdge* outline = drawRegionOutline(outlineFill, painted);
        paintBits(*raster);
        raster->reset();
        freeEdgeChain(outlineFill, outline);
    } else {
        paintBits(*raster);
        raster->reset();
    }
    if (holed) drawStage3DCopyUnder(surface, hole, u);
    if (underPlanes) {
        displayContext->composePlanesUnder(surface, u);
        std::vector<SRECT> platformHoles;
        displayContext->platformVideoHoles(platformHoles);
        // A 3D stage's hole shows its frame (or its copy, drawn already).
        if (holed) platformHoles.push_back(hole);
        if (!transparent && bg != 0) composeBackgroundUnder(surface, u, bg, platformHoles);
    }
    freeFocusRectEdges(focusFill, focusEdges);
    releaseRetiredLayerTransforms();
    if (backgroundColor != 0) raster->releaseBackground();
    surface->unlock(0);
    leave();
}

void DisplayList::updateCacheMatrixObjects(RasterContext* context, const DrawState& identity) {
    double x = 1, y = 1;
    effectiveDeviceScale(x, y);
    const int32_t factor = context ? context->aaFactor : raster->aaFactor;
    x *= factor;
    y *= factor;
    if (x != cacheMatrixScale[0] || y != cacheMatrixScale[1]) {
        for (HXgc::GCWeakRef* ref : cacheMatrixObjects.done)
            if (SObject* node = liveReferent(ref)) {
                const SObjectAuxiliaryData* record = node->auxRead();
                if (record && record->cacheAsBitmapMatrix) record->cacheAsBitmapMatrix->dirty = 1;
                cacheMatrixObjects.pending.push_back(ref);
            }
        cacheMatrixObjects.done.clear();
        cacheMatrixScale[0] = x;
        cacheMatrixScale[1] = y;
    }
    std::erase_if(cacheMatrixObjects.done, [](HXgc::GCWeakRef* ref) { return !liveReferent(ref); });
    std::vector<HXgc::GCWeakRef*> pending;
    pending.swap(cacheMatrixObjects.pending);
    for (HXgc::GCWeakRef* ref : pending)
        if (SObject* node = liveReferent(ref)) {
            node->refreshCacheMatrixSurface(context, identity);
            cacheMatrixObjects.done.push_back(ref);
        }
}

void DisplayList::registerCacheMatrixObject(SObject* node) {
    const SObjectAuxiliaryData* record = node ? node->auxRead() : nullptr;
    if (!record || !record->cacheAsBitmapMatrix) return;
    record->cacheAsBitmapMatrix->dirty = 1;
    HXgc::GCWeakRef* ref = HXgc::GC::weakRefFor(node);
    if (!ref || std::find(cacheMatrixObjects.pending.begin(), cacheMatrixObjects.pending.end(), ref) !=
                    cacheMatrixObjects.pending.end())
        return;
    // A refreshed object waits again.
    std::erase(cacheMatrixObjects.done, ref);
    cacheMatrixObjects.pending.push_back(ref);
    HXgc::GC::collectorOf(this)->barrierHit(this);
}

void SObject::refreshCacheMatrixSurface(RasterContext* raster, const DrawState& identity) {
    (void)raster;
    (void)identity;
    const SObjectAuxiliaryData* record = auxRead();
    if (!record || !record->cacheAsBitmapMatrix) return;
    record->cacheAsBitmapMatrix->dirty = 0;
    // The surface is drawn again at the new device scale.
    if (record->surfaceState) {
        record->surfaceState->needsFullRedraw = 1;
        invalidate(kNodeChanged);
    }
}

void DisplayList::composeBackgroundUnder(BitmapSurface* surface, const SRECT& painted, uint32_t rgb,
                                         const std::vector<SRECT>& keepClear) {
    if (surface->format() != 1 && surface->format() != 2) return;
    const uint8_t colour[4] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255};
    const int32_t x0 = std::max(painted.xmin, 0), x1 = std::min(painted.xmax, surface->width());
    const int32_t y0 = std::max(painted.ymin, 0), y1 = std::min(painted.ymax, surface->height());
    for (int32_t y = y0; y < y1; ++y) {
        int64_t stride = 0;
        uint8_t* d = x0 < x1 ? surface->pixelAddress(x0, y, stride) : nullptr;
        if (!d) break;
        for (int32_t x = x0; x < x1; ++x, d += 4) {
            const uint32_t keep = 255u - d[3];
            if (!keep) continue;
            const bool clear = std::any_of(keepClear.begin(), keepClear.end(), [&](const SRECT& r) {
                return x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax;
            });
            if (clear) continue;
            for (int k = 0; k < 4; ++k) d[k] = uint8_t(d[k] + (colour[k] * keep + 127) / 255);
        }
    }
}

void DisplayList::drawStage3DCopyUnder(BitmapSurface* surface, const SRECT& hole, const SRECT& painted) {
    BitmapSurface* copy = view ? view->stage3DSoftwareCopy() : nullptr;
    // Both 32-bit: the opaque format 1 or format 2 with alpha.
    const auto wide = [](const BitmapSurface* s) { return s->format() == 1 || s->format() == 2; };
    if (!copy || !wide(copy) || !wide(surface)) return;
    SRECT area;
    SRECT::intersectionOf(area, hole, painted);
    area.xmax = std::min({area.xmax, hole.xmin + copy->width(), surface->width()});
    area.ymax = std::min({area.ymax, hole.ymin + copy->height(), surface->height()});
    area.xmin = std::max(area.xmin, 0);
    area.ymin = std::max(area.ymin, 0);
    if (area.xmin >= area.xmax || area.ymin >= area.ymax || !copy->lock(nullptr, 0)) return;
    // Premultiplied pixels: the list's over the copy's.
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        int64_t stride = 0;
        uint8_t* d = surface->pixelAddress(area.xmin, y, stride);
        const uint8_t* c = copy->pixelAddress(area.xmin - hole.xmin, y - hole.ymin, stride);
        if (!d || !c) break;
        for (int32_t x = area.xmin; x < area.xmax; ++x, d += 4, c += 4) {
            const uint32_t keep = 255u - d[3];
            for (int k = 0; k < 4; ++k) d[k] = uint8_t(d[k] + (c[k] * keep + 127) / 255);
        }
    }
    copy->unlock(0);
}

void DisplayList::drawStage3DCopyOnGpu(IGPUCompositing* gpu, const SRECT& hole) {
    BitmapSurface* copy = view ? view->stage3DSoftwareCopy() : nullptr;
    if (!copy || copy->width() <= 0 || copy->height() <= 0) return;
    // The copy is new each frame: its store, and the texture made of it,
    // last the frame.
    SBitmapCore store(raster->player);
    store.attachSurface(copy, copy->width(), copy->height());
    store.lockBits(1);
    store.unlockBits();
    const int32_t f = std::max(1, int32_t(raster->aaFactor));
    // One copy pixel to 20 twips, placed on the hole's corner (samples).
    MATRIX place = MATRIX::fixed(0x10000 * f / 20, 0, 0, 0x10000 * f / 20, hole.xmin * f, hole.ymin * f);
    ColorTransform none;
    none.setIdentity();
    gpu->punchRect(hole);
    gpu->drawBitmap(&store, SRECT{0, copy->width() * 20, 0, copy->height() * 20}, place, none, nullptr,
                    false);
}

void DisplayList::clipToZeziz3A() {
    SRECT viewport;
    const void* plane = nullptr;
    if (view && view->stage3DViewport(viewport, plane)) {
        raster->stage3DRect = viewport;
        raster->stage3DPlane = plane;
    } else {
        raster->stage3DRect.setEmpty();
        raster->stage3DPlane = nullptr;
    }
}

bool DisplayList::focusRectDrawn() const {
    if (!focusRectShown || focusRect.isEmpty()) return false;
    SObject* node = focusTracker.node();
    if (!node) return false;
    // The object's own focusRect decides; unset, the stage's.
    const int32_t own = node->focusRect();
    return own == 1 || (own < 0 && showFocusRect);
}

REdge* DisplayList::drawFocusRect(RColor*& fillOut, RenderStateRecord* record) {
    fillOut = nullptr;
    if (!focusRectDrawn()) return nullptr;
    SObject* node = focusTracker.node();
    if (node->renderState != record) return nullptr;
    SRECT device;
    rootState.matrix.transformRect(focusRect, device);
    const int32_t factor = raster->aaFactor;
    if (IGPUCompositing* gpu = gpuInterface()) {
        gpu->strokeRect(device, kFocusBarPixels * factor, kFocusRectColor);
        return nullptr;
    }
    RColor* fill = solidFill(raster, kFocusRectColor);
    if (!fill) return nullptr;
    REdge* edges = insideBars(device, kFocusBarPixels * factor, fill, raster->player, factor);
    raster->addShape(edges, fill, nullptr, nullptr);
    fillOut = fill;
    return edges;
}

void DisplayList::freeFocusRectEdges(RColor* fill, REdge* edges) {
    if (fill || edges) freeEdgeChain(fill, edges);
}

void DisplayList::freeEdgeChain(RColor* fill, REdge* edges) {
    REdge::freeList(edges);
    delete fill;
}

REdge* DisplayList::drawRegionOutline(RColor*& fillOut, const SRECT& rect) {
    const uint32_t argb = 0xFF000000u | bytes::loadLe24(outlineColor);
    fillOut = solidFill(raster, argb);
    if (!fillOut) return nullptr;
    REdge* edges = insideBars(rect, raster->aaFactor, fillOut, raster->player, raster->aaFactor);
    raster->addShape(edges, fillOut, nullptr, nullptr);
    return edges;
}

void DisplayList::setRedrawRegionOutlines(bool on, uint32_t rgb) {
    bytes::storeLe24(outlineColor, rgb);
    outlineColor[3] = 0xFF;
    if (player) player->setShowsRedrawRegions(on);
    if (!on) invalidateStage();
}

} // namespace player
