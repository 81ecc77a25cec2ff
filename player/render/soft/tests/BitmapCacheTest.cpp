#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/render/soft/bitmap/MipLevelCacheItem.h"
#include "player/render/soft/bitmap/SurfaceCacheItem.h"
#include "player/render/soft/tests/BitmapTestSupport.h"

namespace player {
namespace {

// An item of a given size whose purge takes it out of the list.
class TestItem : public BitmapCacheItem {
public:
    TestItem(BitmapCache* cache, uint64_t size, int32_t kind = 4)
        : BitmapCacheItem(cache, kind), size(size) {}
    uint64_t byteSize() const override { return size; }
    bool isPurgeable() const override { return purgeable; }
    void purge() override {
        ++purges;
        remove();
    }
    uint64_t size;
    bool purgeable = true;
    int purges = 0;
};

class RecordingSink : public BitmapMemorySink {
public:
    void allocated(const void*, const char* category, uint64_t bytes) override {
        events.push_back(std::string("+") + category + " " + std::to_string(bytes));
    }
    void freed(const void*, uint64_t bytes) override { events.push_back("-" + std::to_string(bytes)); }
    std::vector<std::string> events;
};

TEST(BitmapCache, ATickThatWrapsTheClockPurgesEveryPurgeableItem) {
    BitmapCache cache(2);
    TestItem old(&cache, 10), recent(&cache, 20), pinned(&cache, 30);
    pinned.purgeable = false;
    old.touch();
    cache.setNow(0xFFFFFFF0u);
    recent.touch();
    pinned.touch();
    cache.setNow(0xFFFFFFFFu);
    cache.tick();
    EXPECT_EQ(cache.now(), 0u);
    EXPECT_EQ(old.purges, 1);
    EXPECT_EQ(recent.purges, 1);
    EXPECT_EQ(pinned.purges, 0);
    EXPECT_EQ(cache.bytes(), 30u);
    EXPECT_EQ(cache.head(), &pinned);
    EXPECT_EQ(cache.tail(), &pinned);
}

TEST(BitmapCache, AnItemUntouchedForMoreThan300TicksIsPurgedAtTheNext) {
    BitmapCache cache(2);
    cache.setNow(1000);
    TestItem item(&cache, 64);
    item.touch();
    for (int i = 0; i < 300; ++i) cache.tick();
    EXPECT_EQ(item.purges, 0) << "300 ticks after its touch";
    EXPECT_TRUE(item.isLinked());
    cache.tick();
    EXPECT_EQ(item.purges, 1) << "301";
    EXPECT_FALSE(item.isLinked());
    EXPECT_EQ(cache.bytes(), 0u);
}

TEST(BitmapCache, TouchesRelinkAtTheHeadAndCountOnce) {
    BitmapCache cache(2);
    RecordingSink sink;
    cache.setMemorySink(&sink);
    TestItem a(&cache, 100, BitmapCacheItem::kImageBits), b(&cache, 7, BitmapCacheItem::kBitmapDataSurface);
    a.touch();
    b.touch();
    a.touch();
    EXPECT_EQ(cache.bytes(), 107u);
    EXPECT_EQ(cache.bytes(BitmapCacheItem::kImageBits), 100u);
    EXPECT_EQ(cache.count(BitmapCacheItem::kImageBits), 1u);
    EXPECT_EQ(cache.head(), &a);
    EXPECT_EQ(cache.tail(), &b);
    // Relinking is not reported again.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"+.mem.bitmap.image 100", "+.mem.bitmap.data 7"}));
    // Moving to the front stamps without counting.
    cache.setNow(9);
    b.moveToFront();
    EXPECT_EQ(cache.head(), &b);
    EXPECT_EQ(b.lastUse(), 9u);
    EXPECT_EQ(cache.bytes(), 107u);
    b.remove();
    EXPECT_EQ(sink.events.back(), "-7");
    EXPECT_EQ(cache.count(BitmapCacheItem::kBitmapDataSurface), 0u);
    // Kinds without a category, and out of range, report "".
    EXPECT_STREQ(BitmapCache::categoryOf(9), "");
    EXPECT_STREQ(BitmapCache::categoryOf(17), ".mem.bitmap.source");
    EXPECT_STREQ(BitmapCache::categoryOf(40), "");
}

TEST(BitmapCache, RemovingAnUnlinkedItemChangesNothing) {
    BitmapCache cache(2);
    TestItem listed(&cache, 5), loose(&cache, 9);
    listed.touch();
    loose.remove();
    EXPECT_EQ(cache.bytes(), 5u);
    EXPECT_EQ(cache.count(4), 1u);
    EXPECT_EQ(cache.head(), &listed);
    EXPECT_EQ(cache.tail(), &listed);
    // The only item, removed, empties the list; destroying a listed item
    // unlinks it.
    listed.remove();
    EXPECT_EQ(cache.head(), nullptr);
    {
        TestItem temporary(&cache, 3);
        temporary.touch();
    }
    EXPECT_EQ(cache.head(), nullptr);
    EXPECT_EQ(cache.bytes(), 0u);
}

TEST(BitmapCache, PurgingByAmountStopsOnceEnoughIsFreedOldestFirst) {
    BitmapCache cache(2);
    TestItem first(&cache, 100), second(&cache, 100), third(&cache, 100);
    first.touch();
    second.touch();
    third.touch();
    second.purgeable = false;
    EXPECT_EQ(cache.purgeBytes(150), 200u);
    EXPECT_EQ(first.purges, 1);
    EXPECT_EQ(second.purges, 0);
    EXPECT_EQ(third.purges, 1);
    EXPECT_EQ(cache.bytes(), 100u);
}

// Whether a store's pixels may go: never while locked, at any processor
// count; with one processor only a store that has pixels.
TEST(BitmapCache, ALockedStoreIsNeverPurgedOnOneProcessorOrTwo) {
    for (int32_t processors : {1, 2}) {
        BitmapTestHost host;
        BitmapCache cache(processors);
        SBitmapCore locked(&host), unlocked(&host);
        for (SBitmapCore* store : {&locked, &unlocked}) {
            store->setCacheItem(new ImageBitsCacheItem(&cache, &host, store));
            ASSERT_TRUE(store->allocateBits(kBitmapArgb32, 4, 4, nullptr, false, false));
            store->touchCacheItem();
        }
        locked.lockBits(0);
        cache.tick();
        cache.setNow(0xFFFFFFFFu);
        cache.tick();
        EXPECT_NE(locked.bits(), nullptr) << processors;
        EXPECT_NE(locked.data(), nullptr) << processors;
        EXPECT_EQ(unlocked.bits(), nullptr) << processors;
        locked.unlockBits();

        SBitmapCore undecoded;
        EXPECT_EQ(storeIsPurgeable(&undecoded, processors), processors >= 2) << processors;
    }
}

TEST(BitmapCache, AStoreSharingTheFilesJpegTablesStaysWhileItIsInUse) {
    BitmapTestHost host;
    BitmapCache cache(2);
    SBitmapCore store(&host);
    auto* item = new ImageBitsCacheItem(&cache, &host, &store);
    store.setCacheItem(item);
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 4, 4, nullptr, false, false));
    store.setUsesSharedJpegTables(true);
    store.addSharer();
    EXPECT_FALSE(item->isPurgeable());
    store.removeSharer();
    EXPECT_TRUE(item->isPurgeable());
    ASSERT_NE(store.nextLevel(&host), nullptr);
    EXPECT_FALSE(item->isPurgeable());
}

// Frees the surface's pixels by locking nothing further: the test only
// records which surface was asked.
class RecordingRelease : public SurfacePixelRelease {
public:
    void releaseSurfacePixels(BitmapSurface* surface) override { released.push_back(surface); }
    std::vector<BitmapSurface*> released;
};

TEST(BitmapCache, ASurfaceItemLivesInItsSurfaceAndPurgesOnlyWhileUnlocked) {
    TestRenderHost host;
    BitmapCache cache(2);
    RecordingRelease release;
    auto* surface = new CpuBitmapSurface(&host, 8, 2, 2);
    auto* item = new SurfaceCacheItem(&cache, BitmapCacheItem::kBitmapDataSurface, surface, &release);
    item->touch();
    EXPECT_EQ(cache.bytes(BitmapCacheItem::kBitmapDataSurface), surface->byteSize());
    ASSERT_TRUE(surface->lock(nullptr, 0));
    cache.purgeBytes(1);
    EXPECT_TRUE(release.released.empty());
    surface->unlock(0);
    cache.purgeBytes(1);
    EXPECT_EQ(release.released, (std::vector<BitmapSurface*>{surface}));
    EXPECT_EQ(cache.bytes(), 0u);
    item->touch();
    delete surface; // deletes the item, which leaves the cache
    EXPECT_EQ(cache.head(), nullptr);
    EXPECT_EQ(cache.bytes(), 0u);
}

} // namespace
} // namespace player
