// Drawing through a cached surface in software: the dirty parts of the
// content surface are drawn again (over the opaque background or cleared),
// the filters run into the filter surface, and the result is painted into
// the parent target as a bitmap-filled quadrilateral.
#include <algorithm>
#include <cmath>
#include <optional>

#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceProjection.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"

namespace player {

namespace {
constexpr uint32_t kContentCreateFlags = 0x4100;
constexpr uint32_t kFilterCreateFlags = 0x2100;

// The opaque background as a pixel word of format.
uint32_t backgroundWord(uint32_t rgb, int32_t format) {
    if (format != kSurface1555) return 0xFF000000u | (rgb & 0xFFFFFF);
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

} // namespace

void RenderStateRecord::applyFilterChain() {
    if (!surface || !filterSurface) return;
    FilterScale scale;
    viewScale(scale.x, scale.y);
    SRECT in{0, surfaceWidth, 0, surfaceHeight};
    BitmapSurface* source = surface;
    for (FilterRecord* f = filterList.head; f; f = f->next) {
        auto* filter = const_cast<BitmapFilterCore*>(f->rasterFilter());
        SRECT out = in;
        if (filter) filter->generateRect(in, in, out, 1, scale);
        BitmapSurface* destination = filterSurface;
        RenderHost* renderer = raster.player;
        if (f->next) {
            destination = renderer ? renderer->createSurface(out.xmax - out.xmin, out.ymax - out.ymin,
                                                             kSurfaceArgb32, kFilterCreateFlags)
                                   : nullptr;
        }
        // The output rectangle as it stands: the filter moves it by its
        // growth, so that it lands at the destination's top left.
        if (filter && destination) filter->apply(source, in, destination, out, in, scale);
        if (source != surface) delete source;
        if (!destination) return;
        source = destination;
        in = SRECT{0, destination->width(), 0, destination->height()};
    }
    // In software the node's colour transform applies to the filtered image.
    ColorTransform tint = bakedColorTransform;
    tint.updateFlags();
    if (tint.flags != 0)
        colorTransformRect(*filterSurface, SRECT{0, filterSurface->width(), 0, filterSurface->height()},
                           tint);
}

void RenderStateRecord::applyFilterDirty(const SRECT* rects, int32_t count) {
    auto* filter = filterList.head ? const_cast<BitmapFilterCore*>(filterList.head->rasterFilter()) : nullptr;
    if (!filter || !surface || !filterSurface) return;
    FilterScale scale;
    viewScale(scale.x, scale.y);
    const SRECT bounds{0, surfaceWidth, 0, surfaceHeight};
    // Where the content's (0, 0) lies in the filter surface.
    SRECT probe;
    filter->generateRect(bounds, bounds, probe, 1, scale);
    ColorTransform tint = bakedColorTransform;
    tint.updateFlags();
    for (int32_t i = 0; i < count; ++i) {
        SRECT in = rects[i];
        SRECT::intersectionOf(in, in, bounds);
        if (in.isEmpty()) continue;
        SRECT out;
        filter->generateRect(bounds, in, out, 1, scale);
        // The output rectangle as it stands, in the content's coordinates:
        // the filter moves it by the growth of the whole image.
        SRECT placed{out.xmin, out.xmax, out.ymin, out.ymax};
        filter->apply(surface, in, filterSurface, placed, bounds, scale);
        if (tint.flags != 0) {
            SRECT moved{out.xmin - probe.xmin, out.xmax - probe.xmin, out.ymin - probe.ymin,
                        out.ymax - probe.ymin};
            colorTransformRect(*filterSurface, moved, tint);
        }
    }
}

namespace {

// Whether every pixel of rect (inside the locked surface) is opaque.
bool surfaceRectOpaque(BitmapSurface& surface, const SRECT& rect) {
    if (surface.format() != 2) return true;
    int64_t stride = 0;
    const uint8_t* first = surface.pixelAddress(rect.xmin, rect.ymin, stride);
    if (!first) return false;
    for (int32_t y = 0; y < rect.ymax - rect.ymin; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(first + stride * y);
        uint32_t all = 0xFF000000u;
        for (int32_t x = 0; x < rect.xmax - rect.xmin; ++x) all &= row[x];
        if (all < 0xFF000000u) return false;
    }
    return true;
}

// Dirty rect i of the record in surface pixels (scaled down by the sample
// factor), clipped to whole; false when nothing of it is left.
bool dirtyRectInSurface(const RenderStateRecord& record, int32_t i, int32_t factor, const SRECT& whole,
                        SRECT& r) {
    r = record.dirty.rects[i];
    if (r.isEmpty()) return false;
    if (factor != 1) r.scaleDownBySamples(factor);
    SRECT::intersectionOf(r, r, whole);
    return !(r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax);
}

// Under a turned or skewed content matrix the scroll rectangle and the
// opaque background are turned rectangles inside the surface; framed gets
// the content matrix without the scroll, which places them. False when
// they are plain rectangles (the surface's own bounds).
bool turnedFrame(const RenderStateRecord& record, const MATRIX& content, MATRIX& framed) {
    if (!content.isOffAxis() ||
        !(record.features & (RenderStateRecord::kScrollRect | RenderStateRecord::kOpaqueBackground)) ||
        (record.projection3D && record.projection3D->flat()))
        return false;
    MATRIX unscrolled, m = content;
    unscrolled.setTranslation(-record.scrollMatrix.tx, -record.scrollMatrix.ty,
                              record.scrollMatrix.floatForm());
    MATRIX::concat(unscrolled, m, framed);
    return true;
}

} // namespace

int32_t SObject::updateSurface(RasterContext* target, const DrawState& state) {
    const SObjectAuxiliaryData* aux = auxRead();
    RenderStateRecord* record = aux ? aux->surfaceState : nullptr;
    if (!record || !target) return 0;
    record->drawFailed = 0;
    if (!record->surfaceActive || !(record->features & 0x32) || record->surfaceWidth <= 0 ||
        record->surfaceHeight <= 0) {
        record->drawing = 0;
        return 0;
    }
    record->drawing = 1;
    const bool hasFilters = (record->features & RenderStateRecord::kFilters) && record->filterList.count > 0;
    const bool rotated = record->surfaceMatrix.isOffAxis();
    RenderStateRecord* parentRecord = treeRecord();
    if (!record->allocateSurfaces(parentRecord, kind, rotated, true, hasFilters, kContentCreateFlags,
                                  kFilterCreateFlags)) {
        record->drawing = 0;
        return 0;
    }
    BitmapSurface* surface = record->surface;
    const int32_t factor = std::max(1, record->sampleFactor());
    bool drew = false;
    // The rectangles drawn (pixels), for a single filter's incremental pass.
    SRECT drawn[RegionList::kCapacity];
    int32_t drawnCount = 0;
    const bool scrolled = record->pendingScrollX != 0 || record->pendingScrollY != 0;
    if (scrolled) {
        scrollSurfacePixels(surface, record->pendingScrollX, record->pendingScrollY, record->surfaceHeight,
                            record->surfaceWidth);
        record->pendingScrollX = record->pendingScrollY = 0;
    }
    if (record->dirty.count > 0 && surface && surface->hasPixels()) {
        RasterContext& raster = record->raster;
        raster.player = target->player;
        raster.globals = target->globals;
        // Bitmaps smooth in the surface as in what it is drawn into, so that
        // a cached node shows what it shows drawn directly.
        raster.bitmapFlags = target->bitmapFlags;
        raster.highQuality = target->highQuality;
        // The content builds its fills for the surface's raster context.
        DisplayList* list = displayList();
        RasterContext* previous = list ? list->swapRasterContext(&raster) : nullptr;
        DrawState content;
        content.matrix = state.matrix;
        MATRIX drawMatrix = record->drawMatrix;
        MATRIX::concat(drawMatrix, content.matrix, content.matrix);
        if (record->projection3D && record->projection3D->flat())
            content.matrix = SurfaceProjection::contentMatrix(*record);
        content.colorTransform = hasFilters ? ColorTransform{} : record->bakedColorTransform;
        if (!record->subpixelLocked) {
            record->subpixelX = content.matrix.tx & (factor - 1);
            record->subpixelY = content.matrix.ty & (factor - 1);
        }
        DrawState framed = content;
        const bool turned = turnedFrame(*record, content.matrix, framed.matrix);
        // Surface locks clip to the surface: the surface's own bounds.
        const SRECT whole{0, record->filterSurfaceWidth, 0, record->filterSurfaceHeight};
        // Whether the pixels stay opaque: checked over what is drawn again,
        // and known for the whole surface once all of it was drawn.
        const bool opaqueBackground = (record->features & RenderStateRecord::kOpaqueBackground) != 0;
        bool redrawnOpaque = opaqueBackground, redrawnWhole = false, redrawn = false;
        for (int32_t i = 0; i < record->dirty.count; ++i) {
            SRECT r;
            if (!dirtyRectInSurface(*record, i, factor, whole, r)) continue;
            if (!surface->lock(&r, 0)) continue;
            raster.setup(surface, &r, factor);
            raster.reset();
            raster.setDirtyRects(&r, 1);
            if ((record->features & RenderStateRecord::kOpaqueBackground) && !turned)
                surface->fillRect(&r, backgroundWord(record->backgroundColor, surface->format()));
            else
                surface->clearRect(&r);
            raster.composite = 1;
            RColor* clip = nullptr;
            if (turned && (record->features & RenderStateRecord::kOpaqueBackground))
                record->drawBackground(&raster, nullptr, nullptr, &framed.matrix);
            if (turned && (record->features & RenderStateRecord::kScrollRect))
                applyScrollClip(&raster, framed, clip);
            renderUpdate(&raster, content, clip, nullptr, nullptr, 0);
            paintBits(raster);
            raster.reset();
            if (redrawnOpaque) redrawnOpaque = surfaceRectOpaque(*surface, r);
            redrawnWhole |= r == whole;
            redrawn = true;
            surface->unlock(0);
            drew = true;
            if (drawnCount < RegionList::kCapacity) drawn[drawnCount++] = r;
        }
        if (list) list->swapRasterContext(previous);
        if (redrawn)
            record->opaqueSerial =
                redrawnOpaque && (redrawnWhole || record->opaqueSerial == surface->serial())
                    ? surface->serial()
                    : 0;
    }
    if (hasFilters && (drew || (record->surfaceFlags & RenderStateRecord::kFiltersChanged))) {
        if (record->filterList.count == 1 && drawnCount > 0 && !scrolled &&
            !(record->surfaceFlags & RenderStateRecord::kFiltersChanged))
            record->applyFilterDirty(drawn, drawnCount);
        else
            record->applyFilterChain();
        drew = true;
    }
    record->clearDirty();
    // What changed inside is in the surface now.
    record->needsFullRedraw = 0;
    record->surfaceFlags &= ~RenderStateRecord::kFiltersChanged;
    record->drawing = 0;
    return drew ? 1 : 0;
}

int32_t SObject::updateSurfaceOnGpu(IGPUCompositing* gpu, RasterContext* target, const DrawState& state) {
    const SObjectAuxiliaryData* aux = auxRead();
    RenderStateRecord* record = aux ? aux->surfaceState : nullptr;
    if (!record || !gpu || !target || record->drawFailed) return 0;
    if (!record->surfaceActive || !(record->features & 0x32) || record->surfaceWidth <= 0 ||
        record->surfaceHeight <= 0) {
        record->drawing = 0;
        return 0;
    }
    record->drawing = 1;
    // A scroll moves the texture's pixels, as the software moves the
    // surface's, and what comes into view is among the dirty rectangles. A
    // texture not made yet or lost with its context, or one that cannot be
    // moved: the whole surface is drawn.
    const bool held = record->gpuSurface && gpu->holdsSurface(record->gpuSurface);
    const bool scrolled = record->pendingScrollX || record->pendingScrollY;
    const bool moved = held && scrolled &&
                       gpu->scrollSurface(record->gpuSurface, record->pendingScrollX, record->pendingScrollY);
    record->pendingScrollX = record->pendingScrollY = 0;
    if (!held || (scrolled && !moved)) {
        record->clearDirty();
        record->addDirtyRect(record->surfaceRect, false);
    }
    const int32_t factor = std::max(1, record->sampleFactor());
    const SRECT whole{0, record->surfaceWidth, 0, record->surfaceHeight};
    // One pass over the union of what is to be drawn again.
    SRECT area;
    area.setEmpty();
    for (int32_t i = 0; i < record->dirty.count; ++i) {
        SRECT r;
        if (!dirtyRectInSurface(*record, i, factor, whole, r)) continue;
        SRECT::unionOf(area, area, r);
    }
    int32_t drew = 0;
    if (!area.isEmpty()) {
        if (!gpu->beginSurface(record->gpuSurface, record->surfaceWidth, record->surfaceHeight, area)) {
            // Refused: drawn directly from now on, its subtree laid out in
            // the parent's space again at the next calculation.
            record->drawFailed = 1;
            record->surfaceActive = 0;
            record->releaseGpuSurface();
            record->clearDirty();
            record->drawing = 0;
            if (record->parentTarget && !record->deviceClipRect.isEmpty())
                record->parentTarget->addDirtyRect(record->deviceClipRect, true);
            invalidate(kNodeChanged);
            return 0;
        }
        RasterContext& raster = record->raster;
        raster.player = target->player;
        raster.globals = target->globals;
        raster.bitmapFlags = target->bitmapFlags;
        raster.highQuality = target->highQuality;
        raster.aaFactor = factor;
        raster.setDirtyRects(&area, 1);
        DisplayList* list = displayList();
        RasterContext* previous = list ? list->swapRasterContext(&raster) : nullptr;
        DrawState content;
        content.matrix = state.matrix;
        MATRIX drawMatrix = record->drawMatrix;
        MATRIX::concat(drawMatrix, content.matrix, content.matrix);
        // A 3D node's content lies in its own space in the surface (a
        // container's in the device's, as a 2D node's).
        if (record->projection3D && record->projection3D->flat())
            content.matrix = SurfaceProjection::contentMatrix(*record);
        // On the GPU the colour transform is drawn into the content, which
        // the filters then run on.
        content.colorTransform = record->bakedColorTransform;
        MATRIX framed;
        const bool turned = turnedFrame(*record, content.matrix, framed);
        const uint32_t background = 0xFF000000u | (record->backgroundColor & 0xFFFFFF);
        if (record->features & RenderStateRecord::kOpaqueBackground) {
            if (!turned) {
                gpu->fillSurfaceRect(whole, background);
            } else if (gpu->setTextFill(framed, background)) {
                const SRECT& c = record->clipRect;
                gpu->fillTextRect(float(c.xmin), float(c.ymin), float(c.xmax), float(c.ymax));
            }
        }
        const bool clipped = turned && (record->features & RenderStateRecord::kScrollRect);
        if (clipped) {
            // Its edges are what hit tests of the turned rectangle read.
            record->buildScrollClipEdges(framed, nullptr);
            gpu->pushScrollClip(record->clipRect, framed);
        }
        renderUpdate(&raster, content, nullptr, nullptr, nullptr, 0);
        if (clipped) gpu->popClip();
        gpu->endSurface();
        if (list) list->swapRasterContext(previous);
        drew = 1;
    }
    record->clearDirty();
    record->needsFullRedraw = 0;
    record->surfaceFlags &= ~RenderStateRecord::kFiltersChanged;
    record->drawing = 0;
    return drew;
}

void SObject::sendSurfaceRegion(RenderRegions* regions, const char* name, const RasterContext* target,
                                uint64_t from) {
    const SObjectAuxiliaryData* aux = auxRead();
    const RenderStateRecord* record = aux ? aux->surfaceState : nullptr;
    if (!regions || !record) return;
    // The surface's rectangle where the target sees it.
    const SPOINT origin = surfaceOffsetSum();
    SRECT rect = record->deviceRect;
    if (!rect.isEmpty()) {
        rect.xmin += origin.x;
        rect.xmax += origin.x;
        rect.ymin += origin.y;
        rect.ymax += origin.y;
    }
    regions->sendRegion(name, this, rect, std::max(1, int32_t(target->aaFactor)), from,
                        record->changedSinceShown != 0);
}

int32_t SObject::drawCachedSurfaceOnGpu(IGPUCompositing* gpu, RasterContext* target, const DrawState& state) {
    const SObjectAuxiliaryData* aux = auxRead();
    RenderStateRecord* record = aux ? aux->surfaceState : nullptr;
    if (!record || !gpu || !target || record->drawFailed) return 0;
    // The same regions as the software paint's, for a profiling tool.
    RenderRegions* regions = host_ ? host_->renderRegions() : nullptr;
    const uint64_t start = regions ? regions->regionTime() : 0;
    if (updateSurfaceOnGpu(gpu, target, state) && regions && !record->drawFailed)
        sendSurfaceRegion(regions, ".rend.update.surface", target, start);
    if (record->drawFailed) return 0;
    if (!(flags & kNodeVisible)) return 1;
    if (flags & kIsMask) return 1;
    if (!record->surfaceActive || !record->gpuSurface) return 0;
    if (!target->intersectsDirty(record->deviceClipRect) || record->surfaceWidth <= 0 ||
        record->surfaceHeight <= 0 || (host_ && host_->contentError()))
        return 1;
    record->drawing = 1;
    const int32_t factor = std::max(1, record->sampleFactor());
    if (SurfaceProjection* projection = record->projection3D; projection && projection->flat()) {
        // Its projected polygon, in the space of the target it draws into.
        bool drawn = true;
        if (projection->vertexCount >= 3 && !projection->projectedRect.isEmpty()) {
            const SPOINT offset = surfaceOffsetSum();
            float points[2 * SurfaceProjection::kMaxVertices];
            const int32_t count = std::min(projection->vertexCount, SurfaceProjection::kMaxVertices);
            for (int32_t i = 0; i < count; ++i) {
                points[2 * i] = float(std::nearbyint(double(projection->vertices[i].x)) - offset.x);
                points[2 * i + 1] = float(std::nearbyint(double(projection->vertices[i].y)) - offset.y);
            }
            // With filters the mapping reads the filtered image: the
            // content lies in it past the filters' left and top margins.
            const bool hasFilters =
                (record->features & RenderStateRecord::kFilters) && record->filterList.count > 0;
            FilterScale scale;
            record->viewScale(scale.x, scale.y);
            const int32_t left = (record->localBounds.xmin - record->filteredBounds.xmin) / factor,
                          top = (record->localBounds.ymin - record->filteredBounds.ymin) / factor;
            const SRECT filtered{-left, -left + record->filterSurfaceWidth, -top,
                                 -top + record->filterSurfaceHeight};
            drawn = gpu->drawProjectedSurface(
                record->gpuSurface, points, count, projection->textureMapping,
                projection->mappingOffsetX + float(offset.x) / float(factor),
                projection->mappingOffsetY + float(offset.y) / float(factor), record->compositeColorTransform,
                state.blendStack.depth ? &state.blendStack : nullptr,
                hasFilters ? &record->filterList : nullptr, hasFilters ? &scale : nullptr,
                hasFilters ? &filtered : nullptr);
        }
        record->drawing = 0;
        if (!drawn) return 0;
        flags |= kDrawn;
        if (regions) sendSurfaceRegion(regions, ".rend.update.cached.surface", target, start);
        record->changedSinceShown = 0;
        // Its 3D children, each through its own projected polygon.
        if (holds3DChildren())
            for (SObject* child = firstChild; child && !(host_ && host_->contentError());
                 child = child->nextSibling)
                child->updateTree(target, state, nullptr, nullptr, nullptr, 0);
        return 1;
    }
    const bool hasFilters = (record->features & RenderStateRecord::kFilters) && record->filterList.count > 0;
    FilterScale scale;
    record->viewScale(scale.x, scale.y);
    const SRECT source{0, record->surfaceWidth, 0, record->surfaceHeight};
    const bool drawn = gpu->drawSurface(
        record->gpuSurface, source, record->originX / factor, record->originY / factor,
        record->compositeColorTransform, state.blendStack.depth ? &state.blendStack : nullptr,
        hasFilters ? &record->filterList : nullptr, hasFilters ? &scale : nullptr);
    record->drawing = 0;
    if (!drawn) return 0;
    flags |= kDrawn;
    if (regions) sendSurfaceRegion(regions, ".rend.update.cached.surface", target, start);
    record->changedSinceShown = 0;
    return 1;
}

int32_t RenderStateRecord::compositeSoftware(RasterContext* target, const DrawState& state, RColor* clip) {
    // Drawn this frame: the surface memory list keeps them.
    if (contentTag) contentTag->touch();
    if (filterTag) filterTag->touch();
    const bool hasFilters = (features & kFilters) && filterList.count > 0;
    BitmapSurface* image = hasFilters ? filterSurface : surface;
    if (!image || !target) return 0;
    const uint32_t lockBit = hasFilters ? kFilterSurfaceLocked : kContentSurfaceLocked;
    if (!(surfaceFlags & lockBit)) {
        if (!image->lock(nullptr, 0)) return 0;
        surfaceFlags |= lockBit;
    }
    if (!surfaceBitmap) surfaceBitmap = new (std::nothrow) SBitmapCore(target->player);
    if (!surfaceBitmap) return 0;
    surfaceBitmap->attachSurface(image, filterSurfaceWidth, filterSurfaceHeight);
    DisplayList::freeEdgeChain(compositeFill, compositeEdges);
    compositeFill = nullptr;
    compositeEdges = nullptr;
    auto* fill = new (std::nothrow) RColor;
    if (!fill) return 0;
    compositeFill = fill;
    const int32_t factor = std::max(1, sampleFactor());
    // Bitmap pixels to device pixels at the surface's whole-pixel origin.
    const int32_t x = deviceRect.xmin / factor, y = deviceRect.ymin / factor;
    const MATRIX placement = MATRIX::fixed(20 << 16, 0, 0, 20 << 16, x * 20, y * 20);
    const MATRIX inverse = MATRIX::fixed(1 << 16, 0, 0, 1 << 16, saturateToInt32(-int64_t(x) << 16),
                                         saturateToInt32(-int64_t(y) << 16));
    fill->setBitmap(&compositeColorTransform, surfaceBitmap,
                    uint8_t(BitmapFillData::kClamp | BitmapFillData::kHardEdges), placement, inverse);
    fill->orderKey = 0;
    fill->setup(target);
    const SPOINT corners[4] = {{deviceRect.xmin, deviceRect.ymin},
                               {deviceRect.xmax, deviceRect.ymin},
                               {deviceRect.xmax, deviceRect.ymax},
                               {deviceRect.xmin, deviceRect.ymax}};
    if (buildQuadEdges(corners, fill, compositeEdges) == 0) return 1;
    target->addShape(compositeEdges, fill, clip, state.blendStack.depth ? &state.blendStack : nullptr);
    return 1;
}

void RenderStateRecord::drawBackground(RasterContext* target, RColor* clip, const BlendStack* layer,
                                       const MATRIX* turned) {
    if (!target || targetBounds.isEmpty()) return;
    DisplayList::freeEdgeChain(backgroundFill, backgroundEdges);
    backgroundFill = nullptr;
    backgroundEdges = nullptr;
    auto* fill = new (std::nothrow) RColor;
    if (!fill) return;
    backgroundFill = fill;
    fill->setSolid(nullptr, uint8_t(backgroundColor >> 16), uint8_t(backgroundColor >> 8),
                   uint8_t(backgroundColor), 255);
    fill->orderKey = 0;
    fill->setup(target);
    SPOINT corners[4] = {{targetBounds.xmin, targetBounds.ymin},
                         {targetBounds.xmax, targetBounds.ymin},
                         {targetBounds.xmax, targetBounds.ymax},
                         {targetBounds.xmin, targetBounds.ymax}};
    if (turned) {
        const SPOINT local[4] = {{clipRect.xmin, clipRect.ymin},
                                 {clipRect.xmax, clipRect.ymin},
                                 {clipRect.xmax, clipRect.ymax},
                                 {clipRect.xmin, clipRect.ymax}};
        for (int32_t i = 0; i < 4; ++i) turned->transformPoint(local[i], corners[i]);
    }
    if (buildQuadEdges(corners, fill, backgroundEdges) > 0)
        target->addShape(backgroundEdges, fill, clip, layer);
}

int32_t SObject::drawCachedSurface(RasterContext* target, const DrawState& state, RColor* clip) {
    const SObjectAuxiliaryData* aux = auxRead();
    RenderStateRecord* record = aux ? aux->surfaceState : nullptr;
    // The GPU side draws such nodes directly for now.
    if (!record || record->drawFailed || gpuInterfaceOf(this)) return 0;
    RenderRegions* regions = host_ ? host_->renderRegions() : nullptr;
    const uint64_t start = regions ? regions->regionTime() : 0;
    auto region = [&](const char* name, uint64_t from) { sendSurfaceRegion(regions, name, target, from); };
    if (updateSurface(target, state) && regions) region(".rend.update.surface", start);
    if (!(flags & kNodeVisible)) return 1;
    if (flags & kIsMask) return 1;
    if (!record->surfaceActive) return 0;
    // A 3D node inside a draw into a bitmap is projected again for the
    // draw, through its camera and perspective (the node's own projection
    // stays the stage's).
    std::optional<SurfaceProjection> drawn;
    if (record->projection3D && gpuSurfacesHeld()) {
        drawn.emplace();
        if (!projectForBitmapDraw(*drawn)) drawn.reset();
    }
    const bool reprojected = drawn.has_value();
    SurfaceProjection* projection = reprojected ? &*drawn : record->projection3D;
    // The projection is in device samples; the target may be the surface
    // of a cached ancestor (in a draw, one laid out for the draw).
    const SPOINT offset = surfaceOffsetSum();
    bool inside = target->intersectsDirty(record->deviceClipRect);
    if (reprojected) {
        SRECT area = drawn->projectedRect;
        inside = !area.isEmpty();
        if (inside) {
            area.xmin -= offset.x;
            area.xmax -= offset.x;
            area.ymin -= offset.y;
            area.ymax -= offset.y;
            inside = target->intersectsDirty(area);
        }
    }
    const bool shown =
        inside && record->surfaceWidth > 0 && record->surfaceHeight > 0 && !(host_ && host_->contentError());
    if (holds3DChildren()) {
        // Painted through its projected polygon; its children then each
        // through their own.
        if (shown) projection->draw(target, *record, state, clip, offset);
        flags |= kDrawn;
        for (SObject* child = firstChild; child && !(host_ && host_->contentError());
             child = child->nextSibling)
            child->updateTree(target, state, clip, nullptr, nullptr, 0);
        return 1;
    }
    if (!shown) return 1;
    record->drawing = 1;
    if (projection && projection->flat()) {
        projection->draw(target, *record, state, clip, offset);
    } else if (target->surface && record->canBlitDirectly(target, state, clip, false)) {
        const int32_t factor = std::max(1, target->aaFactor);
        CachedSurfaceState cache;
        cache.surface = record->surface;
        cache.filteredSurface = record->filterSurface;
        cache.hasFilters = (record->features & RenderStateRecord::kFilters) && record->filterList.count > 0;
        cache.x = record->deviceRect.xmin / factor;
        cache.y = record->deviceRect.ymin / factor;
        // What lies beneath is painted first, unless an opaque surface
        // covers the whole area being painted: then it is dropped. The
        // surface's pixels then go straight into the target, and the rest
        // of the paint composes over them.
        const SRECT picture{cache.x, cache.x + record->filterSurfaceWidth, cache.y,
                            cache.y + record->filterSurfaceHeight};
        const SRECT& area = target->bounds;
        const bool covers = !cache.hasFilters && record->surface &&
                            record->opaqueSerial == record->surface->serial() && !area.isEmpty() &&
                            picture.xmin <= area.xmin && picture.xmax >= area.xmax &&
                            picture.ymin <= area.ymin && picture.ymax >= area.ymax;
        if (!covers) paintBits(*target);
        target->reset();
        target->composite = 1;
        cache.width = record->deviceRect.xmax - record->deviceRect.xmin;
        cache.height = record->deviceRect.ymax - record->deviceRect.ymin;
        // Each rectangle being painted on its own: the pixels between them
        // keep what the last frame left there, which may lie above.
        for (int32_t i = 0; i < target->dirtyCount; ++i) {
            SRECT area = target->dirtyRects[i];
            if (area.isEmpty()) continue;
            if (factor != 1) area.scaleDownBySamples(factor);
            player::drawCachedSurface(cache, *target, area, false, ColorTransform{});
        }
    } else {
        record->compositeSoftware(target, state, clip);
    }
    record->drawing = 0;
    flags |= kDrawn;
    if (regions) region(".rend.update.cached.surface", start);
    record->changedSinceShown = 0;
    return 1;
}

} // namespace player
