// The cache item owned by a surface (kinds 3, 6, 7, 8: bitmap-data surfaces
// and their copies): kept in the surface and destroyed with it, sized by the
// surface's bytes; its purge asks the surface's user to release the pixels.
#pragma once

#include "player/render/soft/bitmap/BitmapCache.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

// The owner of the surface's pixels, which knows how to let them go.
class SurfacePixelRelease {
public:
    virtual void releaseSurfacePixels(BitmapSurface* surface) = 0;

protected:
    virtual ~SurfacePixelRelease() = default;
};

class SurfaceCacheItem : public BitmapCacheItem, public SurfaceAttachment {
public:
    // Attaches itself to the surface, which then owns it.
    SurfaceCacheItem(BitmapCache* cache, int32_t kind, BitmapSurface* surface, SurfacePixelRelease* release);

    uint64_t byteSize() const override { return surface_->byteSize(); }
    // While nobody holds the surface locked.
    bool isPurgeable() const override { return surface_->lockCount() == 0; }
    void purge() override;

    BitmapSurface* surface() const { return surface_; }

private:
    BitmapSurface* surface_;
    SurfacePixelRelease* release_;
};

} // namespace player
