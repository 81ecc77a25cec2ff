// The player's cache of decoded pixels: a least-recently-used list of items
// (a store's decoded image, a mip level, a bitmap-data surface, the caches of
// other subsystems) aged by the frame tick and purged by age or, when a
// decode runs out of memory, by amount. Every item's size is reported to the
// memory sink under its kind's category.
#pragma once

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class BitmapCache;

// Where the cache reports the memory its items hold (the telemetry memory
// sampler); an absent sink hears nothing.
class BitmapMemorySink {
public:
    virtual void allocated(const void* object, const char* category, uint64_t bytes) = 0;
    virtual void freed(const void* object, uint64_t bytes) = 0;

protected:
    virtual ~BitmapMemorySink() = default;
};

class BitmapCacheItem {
public:
    static constexpr int32_t kKinds = 19;
    // Kinds made by the bitmap code; the others belong to other subsystems.
    static constexpr int32_t kImageBits = 1;
    static constexpr int32_t kMipLevel = 2;
    static constexpr int32_t kBitmapDataSurface = 3;
    static constexpr int32_t kScaledCopy = 6;
    static constexpr int32_t kCloneSurface = 7;
    static constexpr int32_t kGpuCopy = 8;

    BitmapCacheItem(BitmapCache* cache, int32_t kind) : cache_(cache), kind_(kind) {}
    // Unlinks the item from its cache.
    virtual ~BitmapCacheItem();
    BitmapCacheItem(const BitmapCacheItem&) = delete;
    BitmapCacheItem& operator=(const BitmapCacheItem&) = delete;

    virtual int32_t kind() const { return kind_; }
    virtual uint64_t byteSize() const = 0;
    virtual bool isPurgeable() const = 0;
    // Drops what the item stands for; the item leaves the list.
    virtual void purge() = 0;
    // Makes it again (decodes, regenerates); nothing by default.
    virtual void rebuild() {}
    // Links the item at the head (counting it once) and stamps it.
    void touch();
    void remove();
    void moveToFront();

    uint32_t lastUse() const { return lastUse_; }
    BitmapCacheItem* prev() const { return prev_; }
    BitmapCacheItem* next() const { return next_; }
    BitmapCache* cache() const { return cache_; }
    bool isLinked() const;

private:
    friend class BitmapCache;

    uint32_t lastUse_ = 0;
    BitmapCacheItem* prev_ = nullptr;
    BitmapCacheItem* next_ = nullptr;
    BitmapCache* cache_;
    int32_t kind_;
    // The size added when the item was linked, taken off again when it leaves,
    // so the totals never drift when an item's size changes while linked.
    uint64_t countedBytes_ = 0;
};

// An item of a fixed size that the cache counts under its kind but never
// purges: what it stands for is read as long as its owner holds it (a
// content file's buffer).
class FixedCacheItem : public BitmapCacheItem {
public:
    FixedCacheItem(BitmapCache* cache, int32_t kind, uint64_t bytes)
        : BitmapCacheItem(cache, kind), bytes_(bytes) {}
    uint64_t byteSize() const override { return bytes_; }
    bool isPurgeable() const override { return false; }
    void purge() override {}

private:
    uint64_t bytes_;
};

class BitmapCache {
public:
    static constexpr uint32_t kMaxAge = 300;

    // processors: the processor count (cpuCount); 0 asks the system.
    explicit BitmapCache(int32_t processors = 0);
    ~BitmapCache();
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    // The category of a kind's memory ("" for kinds without one).
    static const char* categoryOf(int32_t kind);

    void add(BitmapCacheItem* item);
    void remove(BitmapCacheItem* item);
    void moveToFront(BitmapCacheItem* item);
    // Purges, from the tail, every purgeable item last used before limit;
    // holds the cache lock. Answers the bytes purged.
    uint64_t purgeOlderThan(uint32_t limit);
    // The same walk, stopping once amount bytes are purged.
    uint64_t purgeBytes(uint64_t amount);
    // Once per frame: advances the clock and purges items untouched for
    // more than maxAge frames (everything older on the clock's wrap).
    void tick();

    uint32_t now() const { return now_; }
    // For tests and the player's settings.
    void setNow(uint32_t now) { now_ = now; }
    // Entry 0 the total, entry k the total of kind k.
    uint64_t bytes(int32_t kind = 0) const { return bytes_[kind]; }
    uint32_t count(int32_t kind) const { return counts_[kind]; }
    BitmapCacheItem* head() const { return head_; }
    BitmapCacheItem* tail() const { return tail_; }
    int32_t processorCount() const { return processors_; }
    void setMemorySink(BitmapMemorySink* sink) { sink_ = sink; }

private:
    // Items last used before limit (2^32: every item), up to amount bytes.
    uint64_t purgeWalk(uint64_t limit, uint64_t amount);
    void unlink(BitmapCacheItem* item);

    uint32_t now_ = 0;
    uint32_t maxAge_ = kMaxAge;
    uint64_t bytes_[BitmapCacheItem::kKinds] = {};
    uint32_t counts_[BitmapCacheItem::kKinds] = {};
    BitmapCacheItem* head_ = nullptr;
    BitmapCacheItem* tail_ = nullptr;
    BitmapCacheItem* cursor_ = nullptr;
    PlatformCriticalSection lock_;
    bool quiet_ = false;
    int32_t processors_;
    BitmapMemorySink* sink_ = nullptr;
};

} // namespace player
