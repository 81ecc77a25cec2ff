#include "player/render/soft/bitmap/BitmapCache.h"

#include "player/foundation/ThreadWaits.h"

namespace player {

namespace {

const char* const kCategories[BitmapCacheItem::kKinds] = {
    "",                    // 0
    ".mem.bitmap.image",   // 1 decoded image
    ".mem.bitmap.image",   // 2 mip level
    ".mem.bitmap.data",    // 3 bitmap-data surface
    ".mem.bitmap.image",   // 4
    ".mem.bitmap.filter",  // 5
    ".mem.bitmap.filter",  // 6 scaled copy
    "",                    // 7 clone surface
    "",                    // 8 GPU copy
    "",                    // 9
    ".mem.bitmap.filter",  // 10
    ".mem.bitmap.display", // 11
    ".mem.bitmap.cache",   // 12
    "",                    // 13
    "",                    // 14
    ".mem.script",         // 15
    "",                    // 16
    ".mem.bitmap.source",  // 17
    "",                    // 18
};

int32_t kindIndex(int32_t kind) {
    return kind > 0 && kind < BitmapCacheItem::kKinds ? kind : 0;
}

} // namespace

BitmapCacheItem::~BitmapCacheItem() {
    if (cache_) cache_->remove(this);
}

void BitmapCacheItem::touch() {
    if (cache_) cache_->add(this);
}

void BitmapCacheItem::remove() {
    if (cache_) cache_->remove(this);
}

void BitmapCacheItem::moveToFront() {
    if (cache_) cache_->moveToFront(this);
}

bool BitmapCacheItem::isLinked() const {
    return prev_ || next_ || (cache_ && cache_->head() == this);
}

BitmapCache::BitmapCache(int32_t processors) : processors_(processors > 0 ? processors : cpuCount()) {}

BitmapCache::~BitmapCache() {
    // Items outlive a cache only in teardown; they must not reach back.
    for (BitmapCacheItem* item = head_; item;) {
        BitmapCacheItem* next = item->next_;
        item->prev_ = item->next_ = nullptr;
        item->cache_ = nullptr;
        item = next;
    }
}

const char* BitmapCache::categoryOf(int32_t kind) {
    return kCategories[kind >= 0 && kind < BitmapCacheItem::kKinds ? kind : 0];
}

void BitmapCache::add(BitmapCacheItem* item) {
    if (item->isLinked()) {
        quiet_ = true;
        remove(item);
    }
    item->prev_ = nullptr;
    item->next_ = head_;
    if (head_) head_->prev_ = item;
    head_ = item;
    if (!tail_) tail_ = item;
    item->lastUse_ = now_;
    const uint64_t size = item->byteSize();
    const int32_t k = kindIndex(item->kind());
    item->countedBytes_ = size;
    bytes_[0] += size;
    if (k) bytes_[k] += size;
    ++counts_[k];
    if (!quiet_ && sink_) sink_->allocated(item, categoryOf(k), size);
    quiet_ = false;
}

void BitmapCache::unlink(BitmapCacheItem* item) {
    if (item->prev_)
        item->prev_->next_ = item->next_;
    else
        head_ = item->next_;
    if (item->next_)
        item->next_->prev_ = item->prev_;
    else
        tail_ = item->prev_;
    item->prev_ = item->next_ = nullptr;
}

void BitmapCache::remove(BitmapCacheItem* item) {
    if (!item->isLinked()) return;
    if (cursor_ == item) cursor_ = item->prev_;
    unlink(item);
    const uint64_t size = item->countedBytes_;
    const int32_t k = kindIndex(item->kind());
    bytes_[0] -= size;
    if (k) bytes_[k] -= size;
    --counts_[k];
    item->countedBytes_ = 0;
    if (!quiet_ && sink_) sink_->freed(item, size);
}

void BitmapCache::moveToFront(BitmapCacheItem* item) {
    if (item->prev_) {
        if (cursor_ == item) cursor_ = item->prev_;
        unlink(item);
        item->next_ = head_;
        if (head_) head_->prev_ = item;
        head_ = item;
        if (!tail_) tail_ = item;
    }
    item->lastUse_ = now_;
}

uint64_t BitmapCache::purgeWalk(uint64_t limit, uint64_t amount) {
    uint64_t purged = 0;
    BitmapCacheItem* item = tail_;
    while (item && item->lastUse_ < limit && purged < amount) {
        cursor_ = item->prev_;
        if (item->isPurgeable()) {
            purged += item->byteSize();
            item->purge();
            // A purge that could not free leaves the item listed; it is not
            // counted twice, since the walk moves on to the cursor.
        }
        item = cursor_;
    }
    cursor_ = nullptr;
    return purged;
}

uint64_t BitmapCache::purgeOlderThan(uint32_t limit) {
    CriticalSectionGuard hold(lock_);
    return purgeWalk(limit, UINT64_MAX);
}

uint64_t BitmapCache::purgeBytes(uint64_t amount) {
    return purgeWalk(uint64_t(1) << 32, amount);
}

void BitmapCache::tick() {
    ++now_;
    if (now_ == 0) {
        purgeOlderThan(0xFFFFFFFFu);
    } else if (tail_ && now_ - tail_->lastUse_ > maxAge_) {
        purgeOlderThan(now_ - maxAge_);
    }
}

} // namespace player
