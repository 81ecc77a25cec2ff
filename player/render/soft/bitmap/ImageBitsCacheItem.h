// The cache item of a store's decoded image (kind 1): its size is the
// store's pixel bytes, a purge drops the pixels and a rebuild decodes the
// image tag again through the host's image builder.
#pragma once

#include "player/render/soft/bitmap/BitmapCache.h"

namespace player {

class RenderHost;
class SBitmapCore;

class ImageBitsCacheItem : public BitmapCacheItem {
public:
    ImageBitsCacheItem(BitmapCache* cache, RenderHost* player, SBitmapCore* store)
        : BitmapCacheItem(cache, kImageBits), player_(player), store_(store) {}

    uint64_t byteSize() const override;
    // Never while the store is locked or a queued decode owns it; a store
    // that shares the file's JPEG tables stays while it has sharers, locks,
    // a texture or a level.
    bool isPurgeable() const override;
    void purge() override;
    void rebuild() override;

    SBitmapCore* store() const { return store_; }
    RenderHost* player() const { return player_; }

private:
    RenderHost* player_;
    bool busy_ = false;
    SBitmapCore* store_;
};

// Whether a store may lose its pixels to the cache: never while locked; on
// two or more processors when unlocked; on one only when it has pixels or is
// surface-backed.
bool storeIsPurgeable(const SBitmapCore* store, int32_t processors);

} // namespace player
