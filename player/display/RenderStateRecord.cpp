#include "player/display/RenderStateRecord.h"

#include <algorithm>
#include <cstdlib>

#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SurfaceProjection.h"
#include "player/geometry/GeometryMath.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"

namespace player {

namespace {
constexpr int32_t kGpuRenderMode = 2;
constexpr int32_t kGrowingVersionLimit = 8;
constexpr int32_t kAlphaChunk = 64;

// A rectangle of pixels (width by height at x, y), negative sizes spanning
// back to the origin.
SRECT pixelRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    SRECT r{x, saturateToInt32(int64_t(x) + width), y, saturateToInt32(int64_t(y) + height)};
    if (r.xmax < r.xmin) std::swap(r.xmin, r.xmax);
    if (r.ymax < r.ymin) std::swap(r.ymin, r.ymax);
    return r;
}
// Each 16-bit x1r5g5b5 pixel by the source pixel's alpha, by the rule of
// multiplyByAlpha: 255 keeps, 0 clears, else each channel times alpha / 256.
void multiply1555ByAlpha(uint16_t* destination, const uint32_t* source, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t a = source[i] >> 24;
        if (a == 255) continue;
        const uint32_t p = destination[i];
        const uint32_t r = (((p >> 10) & 31) * a) >> 8, g = (((p >> 5) & 31) * a) >> 8,
                       b = ((p & 31) * a) >> 8;
        destination[i] = uint16_t((r << 10) | (g << 5) | b);
    }
}
} // namespace

void multiplyByAlpha(uint32_t* destination, const uint32_t* source, int32_t count) {
    uint8_t alpha[kAlphaChunk];
    for (int32_t done = 0; done < count; done += kAlphaChunk) {
        const int32_t n = std::min(kAlphaChunk, count - done);
        for (int32_t i = 0; i < n; ++i) alpha[i] = uint8_t(source[done + i] >> 24);
        scaleRowByAlphaRow(destination + done, alpha, n);
    }
}

RenderStateRecord::RenderStateRecord(DisplayHost* host, DisplayList* list,
                                     const SurfaceFeatures* featureTemplate)
    : SurfaceRecord(host, list) {
    const bool floatForm = host && host->usesFloatMatrices();
    for (MATRIX* m : {&surfaceMatrix, &compositeMatrix, &previousSurfaceMatrix, &previousCompositeMatrix,
                      &drawMatrix, &scrollMatrix})
        m->setIdentity(floatForm);
    if (featureTemplate) {
        previousFeatures = features = featureTemplate->featureFlags;
        previousScrollRect = scrollRect = featureTemplate->scrollRect;
        previousBackgroundColor = featureTemplate->backgroundColor;
        backgroundColor = uint32_t(featureTemplate->backgroundColor);
    }
    if (host && host->renderMode() == kGpuRenderMode) surfaceFlags = kForceAlphaFormat;
    if (DisplayList* main = host ? host->mainDisplayList() : nullptr) {
        raster.aaFactor = main->raster->aaFactor;
        updateClipRect();
    }
}

RenderStateRecord::~RenderStateRecord() {
    // A record swept with its node may still hold a GPU texture: its context
    // frees it at its next frame.
    if (gpuSurface) orphanGpuSurface(gpuSurface);
    delete projection3D;
    delete contentTag;
    delete filterTag;
    // The composite fill draws the surface's bitmap: it goes first.
    delete compositeFill;
    REdge::freeList(compositeEdges);
    delete surfaceBitmap;
    delete backgroundFill;
    REdge::freeList(backgroundEdges);
    delete scrollClipFill;
    REdge::freeList(scrollClipEdges);
    if (filterSurface) {
        if (surfaceFlags & kFilterSurfaceLocked) filterSurface->unlock(0);
        delete filterSurface;
    }
    if ((surfaceFlags & kContentSurfaceLocked) && surface) surface->unlock(0);
    countedAssign(parentTarget, nullptr);
}

int32_t RenderStateRecord::layoutSurface(const MATRIX& m, SRECT& bounds, bool grow) {
    surfaceMatrix = m;
    if (features & kScrollRect) {
        clipRect = pixelRect(0, 0, scrollRect.xmax - scrollRect.xmin, scrollRect.ymax - scrollRect.ymin);
        m.transformRect(clipRect, bounds);
    } else if ((features & kOpaqueBackground) && m.isOffAxis()) {
        clipRect = bounds;
        m.transformRect(clipRect, bounds);
    } else {
        clipRect.setEmpty();
    }
    const int32_t size = sampleFactor();
    localBounds = bounds;
    if (!localBounds.isEmpty()) {
        const int64_t x0 = int64_t(bounds.xmin) - m.tx, x1 = int64_t(bounds.xmax) - m.tx;
        const int64_t y0 = int64_t(bounds.ymin) - m.ty, y1 = int64_t(bounds.ymax) - m.ty;
        if (x0 < INT32_MIN || x1 > INT32_MAX || y0 < INT32_MIN || y1 > INT32_MAX)
            localBounds.setEmpty();
        else
            localBounds = SRECT{int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1)};
    }
    if (localBounds.isEmpty()) localBounds = SRECT{0, 0, 0, 0};
    if (grow) {
        localBounds.inflate(2 * size);
    } else {
        localBounds.roundOut(size);
        if (player && player->rootContentVersion() <= kGrowingVersionLimit) {
            localBounds.xmax += size - 1;
            localBounds.ymax += size - 1;
        }
    }
    surfaceMatrix.tx = -localBounds.xmin;
    surfaceMatrix.ty = -localBounds.ymin;
    filteredBounds = localBounds;
    if ((features & kFilters) && filterList.count > 0 && localBounds.xmax != localBounds.xmin &&
        localBounds.ymax != localBounds.ymin) {
        FilterScale scale;
        viewScale(scale.x, scale.y);
        filterList.grow(bounds, size, scale);
        filterList.grow(filteredBounds, size, scale);
    }
    return 1;
}

MATRIX RenderStateRecord::cacheMatrixToDevice(const MATRIX& cacheMatrix) const {
    double x, y;
    viewScale(x, y);
    const double perTwip = sampleFactor() * 0.05;
    x *= perTwip;
    y *= perTwip;
    MATRIX scale = cacheMatrix.floatForm() ? MATRIX::floating(float(x), 0, 0, float(y))
                                           : MATRIX::fixed(int32_t(x * 65536.0), 0, 0, int32_t(y * 65536.0));
    MATRIX first = cacheMatrix, out;
    MATRIX::concat(first, scale, out);
    return out;
}

void RenderStateRecord::viewScale(double& x, double& y) const {
    const DisplayList* list = displayList ? displayList : (player ? player->mainDisplayList() : nullptr);
    x = y = 1.0;
    if (list) list->effectiveDeviceScale(x, y);
}

void RenderStateRecord::applyMaskSurface(const RenderStateRecord* mask, bool keepOffset) {
    if (!surface || !surface->hasPixels()) return;
    if (!surface->lock(nullptr, 0)) return;
    const int32_t size = std::max(1, sampleFactor());
    BitmapSurface* image =
        mask ? ((mask->features & kFilters) ? mask->filterSurface : mask->surface) : nullptr;
    const SRECT destination = keepOffset
                                  ? pixelRect(0, 0, surfaceWidth, surfaceHeight)
                                  : pixelRect(originX / size, originY / size, surfaceWidth, surfaceHeight);
    const SRECT maskRect = mask ? pixelRect(mask->filterOriginX / size, mask->filterOriginY / size,
                                            mask->filterSurfaceWidth, mask->filterSurfaceHeight)
                                : SRECT{};
    // The records' sizes may be stale or larger than the surfaces: neither
    // surface is touched past its own pixels, and what of the destination
    // the mask image does not cover is cleared with the strips.
    SRECT overlap{std::max(destination.xmin, maskRect.xmin), std::min(destination.xmax, maskRect.xmax),
                  std::max(destination.ymin, maskRect.ymin), std::min(destination.ymax, maskRect.ymax)};
    if (image) {
        overlap.xmax = int32_t(std::min<int64_t>(overlap.xmax, int64_t(maskRect.xmin) + image->width()));
        overlap.ymax = int32_t(std::min<int64_t>(overlap.ymax, int64_t(maskRect.ymin) + image->height()));
    }
    overlap.xmax = int32_t(std::min<int64_t>(overlap.xmax, int64_t(destination.xmin) + surface->width()));
    overlap.ymax = int32_t(std::min<int64_t>(overlap.ymax, int64_t(destination.ymin) + surface->height()));
    const bool overlaps = mask && overlap.xmin < overlap.xmax && overlap.ymin < overlap.ymax;
    // In the destination surface's own coordinates.
    auto local = [&](const SRECT& r) {
        auto dx = [&](int32_t v) { return saturateToInt32(int64_t(v) - destination.xmin); };
        auto dy = [&](int32_t v) { return saturateToInt32(int64_t(v) - destination.ymin); };
        return SRECT{dx(r.xmin), dx(r.xmax), dy(r.ymin), dy(r.ymax)};
    };
    if (overlaps && image && image->lock(nullptr, 0)) {
        // A 16-bit mask image has no alpha: opaque everywhere, it keeps the
        // destination. A 16-bit destination has its colour scaled alone.
        const bool maskHasAlpha = image->format() != kSurface1555;
        const bool wideDestination = surface->format() != kSurface1555;
        const int32_t count = overlap.xmax - overlap.xmin;
        for (int32_t y = overlap.ymin; maskHasAlpha && y < overlap.ymax; ++y) {
            int64_t strideD, strideK;
            uint8_t* d =
                surface->pixelAddress(overlap.xmin - destination.xmin, y - destination.ymin, strideD);
            const auto* k = reinterpret_cast<const uint32_t*>(
                image->pixelAddress(overlap.xmin - maskRect.xmin, y - maskRect.ymin, strideK));
            if (!d || !k) continue;
            if (wideDestination)
                multiplyByAlpha(reinterpret_cast<uint32_t*>(d), k, count);
            else
                multiply1555ByAlpha(reinterpret_cast<uint16_t*>(d), k, count);
        }
        image->unlock(0);
        const SRECT strips[] = {
            {destination.xmin, destination.xmax, destination.ymin, overlap.ymin},
            {destination.xmin, destination.xmax, overlap.ymax, destination.ymax},
            {destination.xmin, overlap.xmin, overlap.ymin, overlap.ymax},
            {overlap.xmax, destination.xmax, overlap.ymin, overlap.ymax},
        };
        for (const SRECT& strip : strips) {
            if (strip.xmin >= strip.xmax || strip.ymin >= strip.ymax) continue;
            const SRECT cut = local(strip);
            surface->clearRect(&cut);
        }
    } else {
        surface->clearRect(nullptr);
    }
    surface->unlock(0);
}

RenderStateRecord* SObject::treeRecord() {
    if (renderState) return renderState;
    auto* record = new (std::nothrow) RenderStateRecord(host_, nullptr, nullptr);
    if (record) setRenderState(record);
    return renderState;
}

} // namespace player
