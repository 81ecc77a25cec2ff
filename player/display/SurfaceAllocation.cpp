// The surfaces of a cached node: the size limit, the reuse tests, their
// allocation and release, the carrying of their dirty rectangles into the
// parent target, the shift after a whole-pixel scroll, and the pixel and
// edge helpers the drawing through a surface uses.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SurfaceProjection.h"
#include "player/foundation/ContentVersions.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"

namespace player {

namespace {
// Moves r by (dx, dy); an empty rectangle stays empty.
void shiftSurfaceRect(SRECT& r, int32_t dx, int32_t dy) {
    if (r.isEmpty()) return;
    r.xmin += dx;
    r.xmax += dx;
    r.ymin += dy;
    r.ymax += dy;
}

// Needed area × 4 below capacity area × 3: the need fell below three
// quarters of what is held.
bool belowThreeQuarters(int32_t needW, int32_t needH, int64_t heldW, int64_t heldH) {
    return int64_t(needW) * needH * 4 < heldW * heldH * 3;
}
} // namespace

namespace {
struct GpuSurfaceOwners {
    std::mutex lock;
    std::unordered_map<uint32_t, const void*> owners;
    std::unordered_map<const void*, std::vector<uint32_t>> orphans;
};

GpuSurfaceOwners& gpuSurfaceOwners() {
    static GpuSurfaceOwners owners;
    return owners;
}
} // namespace

void recordGpuSurfaceOwner(uint32_t surface, const void* owner) {
    GpuSurfaceOwners& all = gpuSurfaceOwners();
    const std::lock_guard<std::mutex> held(all.lock);
    all.owners[surface] = owner;
}

void forgetGpuSurface(uint32_t surface) {
    GpuSurfaceOwners& all = gpuSurfaceOwners();
    const std::lock_guard<std::mutex> held(all.lock);
    all.owners.erase(surface);
}

void forgetGpuSurfaceOwner(const void* owner) {
    GpuSurfaceOwners& all = gpuSurfaceOwners();
    const std::lock_guard<std::mutex> held(all.lock);
    for (auto it = all.owners.begin(); it != all.owners.end();)
        it = it->second == owner ? all.owners.erase(it) : std::next(it);
    all.orphans.erase(owner);
}

void orphanGpuSurface(uint32_t surface) {
    GpuSurfaceOwners& all = gpuSurfaceOwners();
    const std::lock_guard<std::mutex> held(all.lock);
    auto it = all.owners.find(surface);
    if (it == all.owners.end()) return;
    all.orphans[it->second].push_back(surface);
    all.owners.erase(it);
}

std::vector<uint32_t> takeOrphanedGpuSurfaces(const void* owner) {
    GpuSurfaceOwners& all = gpuSurfaceOwners();
    const std::lock_guard<std::mutex> held(all.lock);
    auto it = all.orphans.find(owner);
    if (it == all.orphans.end()) return {};
    std::vector<uint32_t> taken = std::move(it->second);
    all.orphans.erase(it);
    return taken;
}

bool surfaceSizeAllowed(int32_t version, int32_t width, int32_t height) {
    if (width < 0 || height < 0) return false;
    if (version < contentversion::kLargeBitmaps) return width <= 2880 && height <= 2880;
    if (version < contentversion::kUnlimitedBitmaps)
        return width < 8192 && height < 8192 && int64_t(width) * height < 16777216;
    return width <= 107374182 && height <= 107374182 && int64_t(width) * height * 4 < (int64_t(1) << 31);
}

bool RenderStateRecord::onGpuTarget() const {
    const DisplayList* list = displayList ? displayList : (player ? player->mainDisplayList() : nullptr);
    return list && list->gpuInterface();
}

void RenderStateRecord::releaseGpuSurface() {
    if (!gpuSurface) return;
    const DisplayList* list = displayList ? displayList : (player ? player->mainDisplayList() : nullptr);
    if (IGPUCompositing* gpu = list ? list->gpuInterface() : nullptr) gpu->releaseSurface(gpuSurface);
    gpuSurface = 0;
}

bool RenderStateRecord::surfaceUnusable() const {
    if (!(features & (kCacheAsBitmap | kFilters | kThreeD))) return true;
    if (surfaceFlags & kCreateFailed) return true;
    if (surfaceWidth <= 0 || surfaceHeight <= 0) return true;
    const int32_t version = player ? player->rootContentVersion() : 0;
    return !surfaceSizeAllowed(version, surfaceWidth, surfaceHeight) ||
           !surfaceSizeAllowed(version, filterSurfaceWidth, filterSurfaceHeight);
}

int32_t RenderStateRecord::wantedFormat(const RenderStateRecord* parent, bool rotated) const {
    if ((features & kFilters) || !(features & kOpaqueBackground) || rotated ||
        (surfaceFlags & kForceAlphaFormat))
        return kSurfaceArgb32;
    return parent && parent->surfaceFormat != 0 ? kSurfaceOpaque32 : kSurface1555;
}

bool RenderStateRecord::needsNewSurface(const RenderStateRecord* parent, bool rotated, bool exact) {
    if (surfaceWidth <= 0 || surfaceHeight <= 0) return false;
    if (!surface || !surface->hasPixels()) {
        if (belowThreeQuarters(surfaceWidth, surfaceHeight, surfaceCapacityWidth, surfaceCapacityHeight))
            surfaceCapacityWidth = surfaceCapacityHeight = 0;
        return true;
    }
    const int32_t w = surface->width(), h = surface->height();
    if (w < surfaceWidth || h < surfaceHeight) return true;
    if (belowThreeQuarters(surfaceWidth, surfaceHeight, w, h)) {
        surfaceCapacityWidth = surfaceCapacityHeight = 0;
        return true;
    }
    if (exact && (w != surfaceWidth || h != surfaceHeight)) return true;
    return surface->format() != wantedFormat(parent, rotated);
}

bool RenderStateRecord::needsNewFilterSurface(bool exact) {
    if (filterSurfaceWidth <= 0 || filterSurfaceHeight <= 0) return false;
    if (!filterSurface || !filterSurface->hasPixels()) {
        if (belowThreeQuarters(filterSurfaceWidth, filterSurfaceHeight, filterCapacityWidth,
                               filterCapacityHeight))
            filterCapacityWidth = filterCapacityHeight = 0;
        return true;
    }
    const int32_t w = filterSurface->width(), h = filterSurface->height();
    if (w < filterSurfaceWidth || h < filterSurfaceHeight) return true;
    // A filter surface is read whole: any spare column or row would show.
    if (w > filterSurfaceWidth || h > filterSurfaceHeight) {
        filterCapacityWidth = filterCapacityHeight = 0;
        return true;
    }
    (void)exact;
    return filterSurface->format() != kSurfaceArgb32;
}

void RenderStateRecord::releaseContentSurface() {
    if (surfaceBitmap) surfaceBitmap->attachSurface(nullptr, 0, 0);
    delete contentTag;
    contentTag = nullptr;
    if (surface && (surfaceFlags & kContentSurfaceLocked)) surface->unlock(0);
    surfaceFlags &= ~kContentSurfaceLocked;
    if (!surfaceBorrowed) delete surface;
    surface = nullptr;
    surfaceBorrowed = 0;
}

void RenderStateRecord::releaseFilterSurface() {
    if (surfaceBitmap) surfaceBitmap->attachSurface(nullptr, 0, 0);
    delete filterTag;
    filterTag = nullptr;
    if (filterSurface && (surfaceFlags & kFilterSurfaceLocked)) filterSurface->unlock(0);
    surfaceFlags &= ~kFilterSurfaceLocked;
    delete filterSurface;
    filterSurface = nullptr;
}

bool RenderStateRecord::allocateSurfaces(RenderStateRecord* parent, int32_t ownerValue, bool rotated,
                                         bool wantContent, bool wantFilter, uint32_t contentFlags,
                                         uint32_t filterFlags) {
    DisplayList* list = parent ? parent->displayList : nullptr;
    RenderHost* renderer = list && list->raster ? list->raster->player : nullptr;
    if (!list) return false;
    const bool exact = list->gpuInterface() != nullptr;
    SurfaceMemoryList* memory = player ? player->surfaceMemoryList() : nullptr;
    if (wantContent && needsNewSurface(parent, rotated, exact)) {
        if (exact) {
            surfaceCapacityWidth = surfaceWidth;
            surfaceCapacityHeight = surfaceHeight;
        } else {
            surfaceCapacityWidth = std::max(surfaceCapacityWidth, surfaceWidth);
            surfaceCapacityHeight = std::max(surfaceCapacityHeight, surfaceHeight);
        }
        releaseContentSurface();
        surfaceFormat = wantedFormat(parent, rotated);
        BitmapSurface* made = renderer ? renderer->createSurface(surfaceCapacityWidth, surfaceCapacityHeight,
                                                                 surfaceFormat, contentFlags)
                                       : nullptr;
        if (!made) {
            surfaceFlags |= kCreateFailed;
            return false;
        }
        surface = made;
        if (!made->hasPixels()) return false;
        contentTag = new (std::nothrow)
            SurfaceOwnerTag(memory, this, made, SurfaceOwnerTag::kContentSurface, ownerValue);
        if (contentTag) contentTag->touch();
        clearDirty();
        addDirtyRect(surfaceRect, false);
    }
    if (wantFilter && needsNewFilterSurface(exact)) {
        filterCapacityWidth = std::max(filterCapacityWidth, filterSurfaceWidth);
        filterCapacityHeight = std::max(filterCapacityHeight, filterSurfaceHeight);
        releaseFilterSurface();
        BitmapSurface* made = renderer ? renderer->createSurface(filterCapacityWidth, filterCapacityHeight,
                                                                 kSurfaceArgb32, filterFlags)
                                       : nullptr;
        if (!made) return false;
        filterSurface = made;
        filterTag = new (std::nothrow)
            SurfaceOwnerTag(memory, this, made, SurfaceOwnerTag::kFilterSurface, ownerValue);
        if (filterTag) filterTag->touch();
        surfaceFlags |= kFiltersChanged;
    }
    return true;
}

bool RenderStateRecord::releaseUnfitSurfaces(const RenderStateRecord* parent, bool rotated) {
    if (surfaceWidth < 1 || surfaceHeight < 1) return false;
    bool released = false;
    if (surface && needsNewSurface(parent, rotated, onGpuTarget())) {
        releaseContentSurface();
        surfaceCapacityWidth = std::max(surfaceCapacityWidth, surfaceWidth);
        surfaceCapacityHeight = std::max(surfaceCapacityHeight, surfaceHeight);
        surfaceFormat = wantedFormat(parent, rotated);
        released = true;
    }
    if ((features & kFilters) && filterList.count > 0 && filterSurface &&
        needsNewFilterSurface(onGpuTarget())) {
        releaseFilterSurface();
        filterCapacityWidth = std::max(filterCapacityWidth, filterSurfaceWidth);
        filterCapacityHeight = std::max(filterCapacityHeight, filterSurfaceHeight);
        released = true;
    }
    return released;
}

void RenderStateRecord::releaseSurfaces(bool reset) {
    subpixelLocked = 0;
    if (surfaceBorrowed) {
        // Someone else's surface: only the link goes.
        if (surfaceBitmap) surfaceBitmap->attachSurface(nullptr, 0, 0);
        delete contentTag;
        contentTag = nullptr;
        surface = nullptr;
        surfaceBorrowed = 0;
        surfaceFlags &= ~kContentSurfaceLocked;
    } else {
        releaseContentSurface();
    }
    releaseFilterSurface();
    releaseGpuSurface();
    if (reset) {
        surfaceWidth = surfaceHeight = surfaceCapacityWidth = surfaceCapacityHeight = -1;
        filterSurfaceWidth = filterSurfaceHeight = filterCapacityWidth = filterCapacityHeight = -1;
        surfaceFormat = 3;
        previousFeatures = features;
        surfaceActive = 0;
    }
}

void RenderStateRecord::propagateDirtyRects(RenderStateRecord* parent) {
    if (!parent) return;
    coalesceRegions(dirty);
    if (projection3D && projection3D->flat()) {
        // A 3D surface shows through its projected polygon only.
        if (dirty.count > 0 && !deviceClipRect.isEmpty())
            parent->addDirtyRect(deviceClipRect, !surfaceActive);
        return;
    }
    const bool grow = (features & kFilters) && filterList.count > 0;
    FilterScale scale;
    if (grow) viewScale(scale.x, scale.y);
    for (int32_t i = 0; i < dirty.count; ++i) {
        SRECT r = dirty.rects[i];
        if (r.isEmpty()) continue;
        if (grow) filterList.grow(r, parent->sampleFactor(), scale);
        SRECT mapped;
        compositeMatrix.transformRect(r, mapped);
        SRECT::intersectionOf(mapped, mapped, deviceClipRect);
        if (mapped.isEmpty()) continue;
        parent->addDirtyRect(mapped, !surfaceActive);
    }
}

void RenderStateRecord::shiftRects(int32_t dx, int32_t dy) {
    originX += dx;
    originY += dy;
    filterOriginX += dx;
    filterOriginY += dy;
    shiftSurfaceRect(targetBounds, dx, dy);
    shiftSurfaceRect(deviceRect, dx, dy);
    shiftSurfaceRect(deviceClipRect, dx, dy);
}

void scrollSurfacePixels(BitmapSurface* surface, int32_t dx, int32_t dy, int32_t height, int32_t width) {
    if (!surface || (dx == 0 && dy == 0)) return;
    if (height - std::abs(dy) <= 0 || width - std::abs(dx) <= 0) return;
    scrollSurface(*surface, dx, dy, height, width);
}

SPOINT clampEdgePoint(SPOINT point) {
    point.x = std::clamp(point.x, -32767, 32767);
    point.y = std::clamp(point.y, -32767, 32767);
    return point;
}

int32_t buildQuadEdges(const SPOINT corners[4], RColor* fill, REdge*& edges) {
    return buildPolygonEdges(corners, 4, fill, edges);
}

int32_t buildPolygonEdges(const SPOINT* corners, int32_t n, RColor* fill, REdge*& edges) {
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const SPOINT p = corners[i], q = corners[(i + 1) % n];
        if (p.y == q.y) continue;
        REdge* before = edges;
        addLineEdge(clampEdgePoint(p), clampEdgePoint(q), fill, 1, &edges, nullptr);
        if (edges != before) ++count;
    }
    return count;
}

} // namespace player
