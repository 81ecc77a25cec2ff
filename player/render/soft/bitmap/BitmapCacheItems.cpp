#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/ImageBitsCacheItem.h"
#include "player/render/soft/bitmap/ImageBuilder.h"
#include "player/render/soft/bitmap/MipLevelCacheItem.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/SurfaceCacheItem.h"

namespace player {

namespace {

uint64_t storeBytes(const SBitmapCore* store) {
    const int64_t rowBytes = store->rowBytes() < 0 ? -int64_t(store->rowBytes()) : store->rowBytes();
    return uint64_t(uint32_t(store->height())) * uint64_t(rowBytes);
}

} // namespace

bool storeIsPurgeable(const SBitmapCore* store, int32_t processors) {
    // A locked store's pixels are being read: purging them would free memory
    // a reader holds, whatever the processor count.
    if (store->lockCount() > 0) return false;
    if (processors >= 2) return true;
    return store->surfaceBacked() || store->bits();
}

uint64_t ImageBitsCacheItem::byteSize() const {
    return storeBytes(store_);
}

bool ImageBitsCacheItem::isPurgeable() const {
    if (store_->decodeQueued()) return false;
    if (store_->usesSharedJpegTables() &&
        (store_->sharerCount() || store_->lockCount() || store_->texture() || store_->existingNextLevel()))
        return false;
    return storeIsPurgeable(store_, cache() ? cache()->processorCount() : 1);
}

void ImageBitsCacheItem::purge() {
    store_->releaseBits(false);
}

void ImageBitsCacheItem::rebuild() {
    if (busy_) return;
    ImageBuilder* builder = player_ ? player_->imageBuilder() : nullptr;
    if (!builder) return;
    busy_ = true;
    builder->buildBits(store_, player_, nullptr, false);
    busy_ = false;
}

uint64_t MipLevelCacheItem::byteSize() const {
    return storeBytes(level_);
}

bool MipLevelCacheItem::isPurgeable() const {
    return storeIsPurgeable(level_, cache() ? cache()->processorCount() : 1);
}

void MipLevelCacheItem::purge() {
    level_->releaseBits(false);
}

void MipLevelCacheItem::rebuild() {
    if (busy_) return;
    busy_ = true;
    level_->rebuildLevel(nullptr);
    busy_ = false;
}

SurfaceCacheItem::SurfaceCacheItem(BitmapCache* cache, int32_t kind, BitmapSurface* surface,
                                   SurfacePixelRelease* release)
    : BitmapCacheItem(cache, kind), surface_(surface), release_(release) {
    surface->setAttachment(this);
}

void SurfaceCacheItem::purge() {
    remove();
    if (release_) release_->releaseSurfacePixels(surface_);
}

} // namespace player
