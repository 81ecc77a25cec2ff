// The keyed cache: budget and entry limit, recency order, references that
// keep images, untouched lookups and keys that share a bucket.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/fonts/glyphs/core/CinnabarCache.h"

namespace cinnabar {
namespace {

struct Cache {
    CinnabarCache* cache;
    explicit Cache(CinnabarCacheConfig config) : cache(cinnabarCacheCreate(nullptr, &config)) {}
    ~Cache() { cinnabarCacheDestroy(nullptr, cache); }

    bool has(uint32_t k0, uint32_t k1 = 0, uint32_t k2 = 0) {
        uint32_t key[3] = {k0, k1, k2};
        int32_t found = -1;
        cinnabarCacheLookup(nullptr, cache, key, 0, &found, 0, nullptr);
        return found == 1;
    }
    // Looks up with touch, inserts on a miss; the insertion's result (or 2 on a hit).
    int32_t put(void* value, uint32_t stamp, uint32_t k0, uint32_t k1 = 0, uint32_t k2 = 0) {
        uint32_t key[3] = {k0, k1, k2};
        int32_t found = 0;
        CinnabarCacheEntry** link = nullptr;
        cinnabarCacheLookup(nullptr, cache, key, 1, &found, stamp, &link);
        if (found) return 2;
        return cinnabarCacheInsert(nullptr, cache, link, key, value, stamp);
    }
};

// A plain block of the given size, which it records in its second word.
void* block(uint32_t size) {
    auto* p = static_cast<uint32_t*>(std::malloc(size));
    p[0] = 0, p[1] = size;
    return p;
}

CinnabarCacheConfig plain(uint32_t budget, uint32_t limit) {
    return {budget, limit, kCachePlainBlocks, 4, 3};
}

TEST(GlyphCacheTest, ConfigurationsThatCannotWork) {
    CinnabarCacheConfig bad[] = {{0, 10, 0, 4, 3},   {100, 0, 0, 4, 3},   {100, 10, 2, 4, 3},
                                 {100, 10, 0, 4, 0}, {100, 10, 0, 25, 3}, {100, 10, 0, 32, 3}};
    for (const CinnabarCacheConfig& c : bad) EXPECT_EQ(cinnabarCacheCreate(nullptr, &c), nullptr);
    CinnabarCacheConfig front = {1 << 20, 13631488, 1, 13, 11};
    CinnabarCache* ok = cinnabarCacheCreate(nullptr, &front);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->bucketCount, 8192u);
    cinnabarCacheDestroy(nullptr, ok);
    cinnabarCacheDestroy(nullptr, nullptr);
}

TEST(GlyphCacheTest, BudgetAndEntryLimit) {
    Cache c(plain(4096, 100));
    ASSERT_EQ(c.put(block(1000), 1, 1), 0);
    // Larger than the whole budget: refused, nothing evicted.
    void* huge = block(5000);
    EXPECT_EQ(c.put(huge, 2, 2), 1);
    std::free(huge);
    EXPECT_TRUE(c.has(1));
    EXPECT_FALSE(c.has(2));
    EXPECT_EQ(c.cache->entryCount, 1u);
    // Over the budget: the oldest go until it fits.
    ASSERT_EQ(c.put(block(1500), 3, 3), 0);
    ASSERT_EQ(c.put(block(1500), 4, 4), 0);
    EXPECT_FALSE(c.has(1));
    EXPECT_TRUE(c.has(3) && c.has(4));
    EXPECT_LE(c.cache->bytesInUse, 4096u);

    // An entry limit of 2 evicts the least recently used even with bytes to spare.
    Cache two(plain(1 << 20, 2));
    two.put(block(64), 1, 10);
    two.put(block(64), 2, 11);
    EXPECT_EQ(two.put(nullptr, 3, 10), 2); // a touch makes 10 the most recent
    two.put(block(64), 4, 12);
    EXPECT_TRUE(two.has(10));
    EXPECT_FALSE(two.has(11));
    EXPECT_TRUE(two.has(12));
    EXPECT_EQ(two.cache->entryCount, 2u);
    EXPECT_EQ(two.cache->hits, 1u);
    EXPECT_EQ(two.cache->misses, 3u);
}

TEST(GlyphCacheTest, LookupWithoutTouchChangesNothing) {
    Cache c(plain(1 << 20, 10));
    c.put(block(64), 1, 1);
    c.put(block(64), 2, 2);
    CinnabarCacheEntry* tail = c.cache->tail;
    uint64_t hits = c.cache->hits, misses = c.cache->misses;
    EXPECT_TRUE(c.has(1));
    EXPECT_FALSE(c.has(9));
    EXPECT_EQ(c.cache->tail, tail);
    EXPECT_EQ(c.cache->hits, hits);
    EXPECT_EQ(c.cache->misses, misses);
    // Trimming at stamp 1 drops only the entry last used at 1.
    cinnabarCacheTrim(nullptr, c.cache, 1);
    EXPECT_FALSE(c.has(1));
    EXPECT_TRUE(c.has(2));
}

TEST(GlyphCacheTest, ReferencedImagesSurviveUntilReleased) {
    Cache c({1 << 20, 10, kCacheImages, 4, 3});
    CinnabarImage* shown = cinnabarNewImage(nullptr, 0, 8, 8, 12);
    ASSERT_EQ(c.put(shown, 1, 1), 0);
    shown->refCount = 2; // the cache's reference and a text's
    CinnabarImage* other = cinnabarNewImage(nullptr, 1, 4, 4, 0);
    ASSERT_EQ(c.put(other, 2, 2), 0);
    other->refCount = 1;
    EXPECT_EQ(c.cache->bytesInUse, 2 * c.cache->entrySize + 64 + 48 + 64 + 2 * sizeof(CinnabarImage));
    cinnabarCacheTrim(nullptr, c.cache, 100);
    EXPECT_TRUE(c.has(1)); // the tail is shown: the trim stops there
    EXPECT_TRUE(c.has(2));
    shown->refCount = 1; // the text dropped it
    cinnabarCacheTrim(nullptr, c.cache, 100);
    EXPECT_FALSE(c.has(1));
    EXPECT_FALSE(c.has(2));
    EXPECT_EQ(c.cache->bytesInUse, 0u);
    // Null images are refused.
    EXPECT_EQ(c.put(nullptr, 3, 3), 1);
}

TEST(GlyphCacheTest, KeysDifferingInTheirLastWordShareNoEntry) {
    // One bucket: every key shares it, and only the whole key tells them apart.
    Cache c({1 << 20, 100, kCachePlainBlocks, 0, 3});
    for (uint32_t k = 0; k < 20; ++k) ASSERT_EQ(c.put(block(32), 1, 7, 7, k), 0);
    for (uint32_t k = 0; k < 20; ++k) {
        uint32_t key[3] = {7, 7, k};
        int32_t found = 0;
        auto* value =
            static_cast<uint32_t*>(cinnabarCacheLookup(nullptr, c.cache, key, 0, &found, 0, nullptr));
        ASSERT_EQ(found, 1) << k;
        ASSERT_NE(value, nullptr);
    }
    EXPECT_FALSE(c.has(7, 7, 20));
    const uint32_t one[3] = {7, 7, 1}, two[3] = {7, 7, 2};
    EXPECT_NE(cinnabarHashKey(one, 3), cinnabarHashKey(two, 3));
    // Evictions from the head and the middle of a chain keep the rest reachable.
    Cache limited({1 << 20, 5, kCachePlainBlocks, 0, 3});
    for (uint32_t k = 0; k < 5; ++k) limited.put(block(32), k, 1, 2, k);
    limited.put(nullptr, 10, 1, 2, 0); // the chain's first entry becomes the most recent
    for (uint32_t k = 5; k < 8; ++k) limited.put(block(32), 10 + k, 1, 2, k);
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(limited.has(1, 2, k), k == 0 || k >= 4) << k;
}

} // namespace
} // namespace cinnabar
