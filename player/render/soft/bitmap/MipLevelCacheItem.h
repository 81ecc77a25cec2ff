// The cache item of a mip level (kind 2): purged like an image, rebuilt by
// regenerating the whole level from its parent.
#pragma once

#include "player/render/soft/bitmap/BitmapCache.h"

namespace player {

class SBitmapCore;

class MipLevelCacheItem : public BitmapCacheItem {
public:
    MipLevelCacheItem(BitmapCache* cache, SBitmapCore* level)
        : BitmapCacheItem(cache, kMipLevel), level_(level) {}

    uint64_t byteSize() const override;
    bool isPurgeable() const override;
    void purge() override;
    void rebuild() override;

    SBitmapCore* level() const { return level_; }

private:
    SBitmapCore* level_;
    bool busy_ = false;
};

} // namespace player
