#include "player/display/SurfaceRecord.h"

#include <algorithm>
#include <climits>

#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

namespace {
constexpr int32_t kDetachedClipPixels = 2000;

// The area the union of a and b adds to theirs, in 32-bit arithmetic that
// wraps (areas of large sampled surfaces pass 2^31) instead of overflowing.
int32_t wasteOfUnion(const SRECT& a, int32_t areaA, const SRECT& b, int32_t areaB) {
    SRECT u;
    SRECT::unionOf(u, a, b);
    return int32_t(uint32_t(rectArea(u)) - uint32_t(areaA) - uint32_t(areaB));
}

bool overlapsStrictly(const SRECT& a, const SRECT& b) {
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}
} // namespace

int32_t rectArea(const SRECT& rect) {
    return int32_t((uint32_t(rect.ymax) - uint32_t(rect.ymin)) * (uint32_t(rect.xmax) - uint32_t(rect.xmin)));
}

void RegionList::append(const SRECT& rect) {
    rects[count] = rect;
    areas[count] = rectArea(rect);
    ++count;
}

bool RegionList::mergeCheapestPair(bool force) {
    if (count < 2) return false;
    int32_t best = force ? INT32_MAX : 0;
    int32_t bestI = -1, bestK = -1;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = i + 1; k < count; ++k) {
            const int32_t waste = wasteOfUnion(rects[i], areas[i], rects[k], areas[k]);
            if (waste < best || (force && bestI < 0 && waste <= best)) {
                best = waste;
                bestI = i;
                bestK = k;
            }
        }
    if (bestI < 0) return false;
    SRECT::unionOf(rects[bestI], rects[bestI], rects[bestK]);
    areas[bestI] = rectArea(rects[bestI]);
    for (int32_t j = bestK; j + 1 < count; ++j) {
        rects[j] = rects[j + 1];
        areas[j] = areas[j + 1];
    }
    --count;
    return true;
}

void coalesceRegions(RegionList& list) {
    while (list.mergeCheapestPair(false)) {
    }
    for (int32_t i = 0; i < list.count; ++i)
        for (int32_t k = i + 1; k < list.count; ++k) {
            SRECT& a = list.rects[i];
            SRECT& b = list.rects[k];
            if (!overlapsStrictly(a, b)) continue;
            const SRECT& upper = a.ymin < b.ymin ? a : b;
            const SRECT& lower = b.ymax > a.ymax ? b : a;
            const int32_t topY = std::min(a.ymin, b.ymin), midY0 = std::max(a.ymin, b.ymin);
            const int32_t midY1 = std::min(a.ymax, b.ymax), bottomY = std::max(a.ymax, b.ymax);
            const SRECT top{upper.xmin, upper.xmax, topY, midY0};
            const SRECT middle{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), midY0, midY1};
            const SRECT bottom{lower.xmin, lower.xmax, midY1, bottomY};
            auto joinWaste = [](const SRECT& x, const SRECT& y) {
                return wasteOfUnion(x, rectArea(x), y, rectArea(y));
            };
            if (joinWaste(middle, bottom) > joinWaste(top, middle)) {
                SRECT::unionOf(a, top, middle);
                b = bottom;
            } else {
                SRECT joined;
                SRECT::unionOf(joined, middle, bottom);
                a = top;
                b = joined;
            }
        }
}

SurfaceRecord::SurfaceRecord(DisplayHost* host, DisplayList* list)
    : displayList(list), player(host), raster(nullptr, nullptr) {
    updateClipRect();
    for (SRECT& r : dirty.rects) r = SRECT{0, 0, 0, 0};
}

SurfaceRecord::~SurfaceRecord() {
    if (!surfaceBorrowed) delete surface;
    surface = nullptr;
    displayList = nullptr;
}

void SurfaceRecord::updateClipRect() {
    if (surface)
        surfaceRect = SRECT{0, surface->width(), 0, surface->height()};
    else
        surfaceRect = SRECT{0, kDetachedClipPixels, 0, kDetachedClipPixels};
    surfaceRect.scaleBy(sampleFactor());
}

void SurfaceRecord::setSurface(BitmapSurface* target) {
    surface = target;
    surfaceFormat = target ? target->format() : 3;
    surfaceBorrowed = 1;
    surfaceActive = 1;
    updateClipRect();
    clearDirty();
    addDirtyRect(surfaceRect, true);
}

void SurfaceRecord::clearDirty() {
    dirty.count = 0;
    dirtyUnion.setEmpty();
}

void SurfaceRecord::addDirtyRect(const SRECT& rect, bool widen) {
    if (!surfaceActive || dirtySuspended) return;
    SRECT r = rect;
    if (widen) r.inflate(2 * sampleFactor());
    if (r.isEmpty()) return;
    if (r.xmin > surfaceRect.xmax || r.xmax < surfaceRect.xmin || r.ymin > surfaceRect.ymax ||
        r.ymax < surfaceRect.ymin)
        return;
    SRECT::intersectionOf(r, r, surfaceRect);
    if (r.isEmpty()) return;
    dirty.append(r);
    SRECT::unionOf(dirtyUnion, dirtyUnion, r);
    dirty.mergeCheapestPair(dirty.count == RegionList::kCapacity);
}

} // namespace player
