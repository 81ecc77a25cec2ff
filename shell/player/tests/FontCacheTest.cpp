// The four-entry font cache over counted fake fonts: the fifth font evicts
// the oldest, a hit moves to the front and hands out a retained font, the
// device-font records, and every retain balanced by a release.
#include <gtest/gtest.h>

#include "shell/player/CTFontCache.h"

namespace ctshell {
namespace {

struct CountedFont : CTFontHandle {
    int count = 1; // the creator's reference
    void retain() override { ++count; }
    void release() override {
        ASSERT_GT(count, 0);
        --count;
    }
};

std::vector<std::string> names(const CTFontCache& cache) {
    std::vector<std::string> out;
    for (int i = 0; i < cache.count(); ++i) out.push_back(cache.entry(i)->name);
    return out;
}

TEST(FontCacheTest, LeastRecentlyUsedOfFourWithBalancedCounts) {
    CountedFont fonts[6];
    {
        CTFontCache cache;
        const char* list[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) cache.cacheFont(&fonts[i], list[i], 12, 0);
        EXPECT_EQ(names(cache), (std::vector<std::string>{"D", "C", "B", "A"}));
        EXPECT_EQ(fonts[0].count, 2);

        // A hit moves to the front and is retained for the caller.
        CTFontHandle* hit = cache.findCachedFont("B", 12, 0);
        ASSERT_EQ(hit, &fonts[1]);
        EXPECT_EQ(fonts[1].count, 3);
        hit->release();
        EXPECT_EQ(names(cache), (std::vector<std::string>{"B", "D", "C", "A"}));
        // Name, size and style must all match; names compare literally.
        EXPECT_EQ(cache.findCachedFont("B", 13, 0), nullptr);
        EXPECT_EQ(cache.findCachedFont("B", 12, 1), nullptr);
        EXPECT_EQ(cache.findCachedFont("b", 12, 0), nullptr);

        // The fifth font evicts the oldest (A) and releases it.
        cache.cacheFont(&fonts[4], "E", 12, 0);
        EXPECT_EQ(names(cache), (std::vector<std::string>{"E", "B", "D", "C"}));
        EXPECT_EQ(fonts[0].count, 1);
        EXPECT_EQ(cache.findCachedFont("A", 12, 0), nullptr);

        // Device-font records go with the very font at that size and style.
        int record = 0;
        cache.setCachedDeviceFont(&record, &fonts[3], 12, 0);
        EXPECT_EQ(cache.cachedDeviceFont(&fonts[3], 12, 0), &record);
        EXPECT_EQ(cache.cachedDeviceFont(&fonts[3], 14, 0), nullptr);
        cache.setCachedDeviceFont(&record, &fonts[5], 12, 0); // not cached: no change
        EXPECT_EQ(cache.cachedDeviceFont(&fonts[5], 12, 0), nullptr);
        cache.cacheFont(nullptr, "null", 1, 0);
        EXPECT_EQ(cache.count(), 4);
    }
    for (const CountedFont& font : fonts) EXPECT_EQ(font.count, 1);
}

} // namespace
} // namespace ctshell
