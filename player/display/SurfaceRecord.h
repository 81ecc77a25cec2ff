// A paint target: the stage of a display list or a node's own cached
// surface. It holds the raster context that paints it, the pixel surface,
// the target's clip rectangle in samples and a short list of dirty
// rectangles with their union. It is counted by the links that name it.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

class BitmapSurface;
class DisplayHost;
class DisplayList;

// A short list of rectangles with their areas: dirty rectangles and the
// screen regions.
struct RegionList {
    static constexpr int32_t kCapacity = 4;
    int32_t count = 0;
    int32_t areas[kCapacity] = {};
    SRECT rects[kCapacity];

    // Appends rect (kept within capacity by the caller).
    void append(const SRECT& rect);
    // Merges the pair whose union wastes least area; without force only a
    // pair that overlaps enough to waste nothing. True when merged.
    bool mergeCheapestPair(bool force);
};

// (ymax - ymin) * (xmax - xmin) in 32-bit arithmetic.
int32_t rectArea(const SRECT& rect);

// Merges what overlaps enough, then splits every still-overlapping pair
// into two disjoint rectangles that cover both.
void coalesceRegions(RegionList& list);

class SurfaceRecord {
public:
    SurfaceRecord(DisplayHost* player, DisplayList* list);
    virtual ~SurfaceRecord();
    SurfaceRecord(const SurfaceRecord&) = delete;
    SurfaceRecord& operator=(const SurfaceRecord&) = delete;

    int32_t sampleFactor() const { return raster.aaFactor; }
    // The clip rectangle: the surface's size (2000 by 2000 pixels without
    // one) in samples.
    void updateClipRect();
    // Attaches a borrowed surface (null detaches) and records it all dirty.
    void setSurface(BitmapSurface* target);
    // Records rect (samples) as dirty; widen grows it by two samples' worth
    // on every side first.
    void addDirtyRect(const SRECT& rect, bool widen);
    void clearDirty();

    int32_t count = 0;
    DisplayList* displayList = nullptr;
    DisplayHost* player = nullptr;
    RasterContext raster;
    uint8_t surfaceBorrowed = 0;
    uint8_t surfaceActive = 0;
    BitmapSurface* surface = nullptr;
    int32_t surfaceFormat = 3;
    SRECT surfaceRect;
    SRECT dirtyUnion;
    RegionList dirty;
    uint8_t needsFullRedraw = 1;
    uint8_t dirtySuspended = 0;
};

} // namespace player
