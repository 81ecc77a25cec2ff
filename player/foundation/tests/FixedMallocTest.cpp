#include "player/foundation/FixedMalloc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "FoundationTestSupport.h"
#include "gc/FixedHeap.h"

namespace player {
namespace {

class FixedMallocTest : public testing::HeapFixture {
protected:
    HXgc::FixedHeap& fixed() { return heap->fixedHeap(); }
    static bool isPageGranular(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 4095) == 0; }
    static uint32_t itemSizeOf(const void* p) { return HXgc::FixedBlock::of(p)->itemSize; }
};

TEST_F(FixedMallocTest, RequestsLandInTheSmallestClassThatHoldsThem) {
    struct Case {
        size_t request;
        uint32_t itemSize;
    } cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 8}, {100, 104}, {177, 184}, {2032, 2032}};
    for (const Case& c : cases) {
        void* p = fixedMalloc(c.request);
        ASSERT_FALSE(isPageGranular(p)) << c.request;
        EXPECT_EQ(itemSizeOf(p), c.itemSize) << c.request;
        fixedFree(p);
    }
}

TEST_F(FixedMallocTest, BeyondTheLargestClassAllocationsAreWholePages) {
    uint32_t pagesBefore = fixed().totalPages();
    void* p = fixedMalloc(2033);
    ASSERT_TRUE(isPageGranular(p));
    EXPECT_EQ(fixed().largeSize(p), 4096u);
    std::memset(p, 0x11, 2033);
    EXPECT_EQ(fixed().totalPages(), pagesBefore + 1);
    fixedFree(p);
    EXPECT_EQ(fixed().totalPages(), pagesBefore);
    void* big = fixedMalloc(3 * 4096 + 1);
    EXPECT_EQ(fixed().largeSize(big), 4u * 4096);
    fixedFree(big);
    fixedFree(nullptr);
}

TEST_F(FixedMallocTest, FreeingABlocksLastItemReturnsItsPage) {
    HXgc::LockedFixedAlloc& c = fixed().sizeClass(HXgc::FixedHeap::classFor(600));
    ASSERT_EQ(c.blockCount(), 0u);
    void* p = fixedMalloc(600);
    EXPECT_EQ(c.blockCount(), 1u);
    fixedFree(p);
    EXPECT_EQ(c.blockCount(), 0u);
    p = fixedMalloc(600);
    EXPECT_EQ(c.blockCount(), 1u);
    fixedFree(p);
}

TEST_F(FixedMallocTest, ReallocCopiesWhatBothBlocksHold) {
    // 100 bytes live in a 104-byte item: growing copies all 104.
    auto* old = static_cast<unsigned char*>(fixedMalloc(100));
    for (int i = 0; i < 104; ++i) old[i] = uint8_t(i + 1);
    auto* grown = static_cast<unsigned char*>(fixedRealloc(old, 200));
    EXPECT_EQ(itemSizeOf(grown), 200u);
    for (int i = 0; i < 104; ++i) ASSERT_EQ(grown[i], uint8_t(i + 1)) << i;

    // Shrinking copies only the new size.
    auto* shrunk = static_cast<unsigned char*>(fixedRealloc(grown, 50));
    EXPECT_EQ(itemSizeOf(shrunk), 56u);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(shrunk[i], uint8_t(i + 1)) << i;

    // Into and out of the page-granular range.
    auto* large = static_cast<unsigned char*>(fixedRealloc(shrunk, 5000));
    ASSERT_TRUE(isPageGranular(large));
    for (int i = 0; i < 50; ++i) ASSERT_EQ(large[i], uint8_t(i + 1)) << i;
    std::memset(large, 0x77, 5000);
    auto* small = static_cast<unsigned char*>(fixedRealloc(large, 16));
    for (int i = 0; i < 16; ++i) ASSERT_EQ(small[i], 0x77) << i;
    fixedFree(small);

    void* fresh = fixedRealloc(nullptr, 24);
    EXPECT_EQ(itemSizeOf(fresh), 24u);
    fixedFree(fresh);
}

TEST_F(FixedMallocTest, CallocZeroesAndCountsAnEmptyRequestAsOneByte) {
    // Dirty a 4-byte item first so that zeroing is observable.
    auto* dirty = static_cast<unsigned char*>(fixedMalloc(4));
    std::memset(dirty, 0xEE, 4);
    fixedFree(dirty);
    auto* p = static_cast<unsigned char*>(fixedCalloc(3, 0));
    EXPECT_EQ(itemSizeOf(p), 4u);
    EXPECT_EQ(p[0], 0);
    fixedFree(p);

    auto* q = static_cast<unsigned char*>(fixedAllocAlloc(10, 300)); // page-granular
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(q[i], 0) << i;
    fixedAllocFree(q);
}

TEST_F(FixedMallocTest, ACallocBeyondThirtyTwoBitsIsTheTooLargeAbort) {
    EXPECT_DEATH(
        {
            testing::heapLogToStderr();
            fixedCalloc(size_t(1) << 20, size_t(1) << 13);
        },
        "Implementation limit exceeded");
}

} // namespace
} // namespace player
