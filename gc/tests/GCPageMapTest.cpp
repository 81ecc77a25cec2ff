#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"

namespace HXgc {
namespace {

class PageMapTest : public CollectorTest {};

TEST_F(PageMapTest, SparseMapAnswersAcrossChunksAndDirectories) {
    GCPageMap map;
    // Addresses far apart in the 64-bit space (the map only records them).
    const uintptr_t lowBlock = uintptr_t(0x10000000);
    const uintptr_t chunkEdge = (uintptr_t(7) << GCPageMap::kChunkShift) - 4096; // spans two chunks
    const uintptr_t high = uintptr_t(0x7ff123456000);
    map.setRange(heap, lowBlock, 1, kPageSmallBlock);
    map.setRange(heap, chunkEdge, 3, kPageLargeFirst);
    map.setRange(heap, high, 2, kPageLargeFirst);
    EXPECT_EQ(map.lowest, lowBlock);
    EXPECT_EQ(map.highest, high + 3 * 4096);

    struct Case {
        uintptr_t address;
        PageType type;
    } cases[] = {
        {lowBlock, kPageSmallBlock},
        {lowBlock + 4095, kPageSmallBlock},
        {lowBlock + 4096, kPageNone},
        {lowBlock - 1, kPageNone},
        {chunkEdge, kPageLargeFirst},
        {chunkEdge + 4096, kPageLargeContinuation},
        {chunkEdge + 3 * 4096 - 1, kPageLargeContinuation},
        {chunkEdge + 3 * 4096, kPageNone},
        {high + 10, kPageLargeFirst},
        {high + 4096, kPageLargeContinuation},
        {high + 2 * 4096, kPageNone},           // within the bounds, unmapped
        {high + 3 * 4096, kPageNone},           // the exclusive upper bound
        {uintptr_t(0x400000000000), kPageNone}, // no directory there
        {~uintptr_t(0), kPageNone},
    };
    for (const Case& c : cases) EXPECT_EQ(map.lookup(c.address), c.type) << std::hex << c.address;

    map.clearRange(chunkEdge, 3);
    EXPECT_EQ(map.lookup(chunkEdge), kPageNone);
    EXPECT_EQ(map.lookup(chunkEdge + 4096), kPageNone);
    EXPECT_EQ(map.lookup(lowBlock), kPageSmallBlock);
    EXPECT_EQ(map.highest, high + 3 * 4096); // bounds never shrink
    // Neighbouring pages share a map byte: clearing one leaves the others.
    map.setRange(heap, lowBlock + 4096, 1, kPageSmallBlock);
    map.clearRange(lowBlock, 1);
    EXPECT_EQ(map.lookup(lowBlock + 4096), kPageSmallBlock);
    map.release(heap);
    EXPECT_EQ(map.pagesHeld(), 0u);
}

TEST_F(PageMapTest, OnePageJustBelowAChunkBoundaryMakesTheNextChunkToo) {
    GCPageMap map;
    const uintptr_t start = (uintptr_t(9) << GCPageMap::kChunkShift) - 4096;
    map.setRange(heap, start, 1, kPageSmallBlock);
    EXPECT_EQ(map.lowest, start);
    EXPECT_EQ(map.highest, start + 2 * 4096);                       // one page past the marked range
    EXPECT_EQ(map.pagesHeld(), 1 * GCPageMap::kDirectoryPages + 2); // a directory, two chunks
    EXPECT_EQ(map.lookup(start), kPageSmallBlock);
    EXPECT_EQ(map.lookup(start + 4096), kPageNone);
    map.release(heap);
}

TEST_F(PageMapTest, AnEmptyOrReleasedMapAnswersNoneAndTakesRangesAgain) {
    // Every page a map takes goes back to the heap at its release.
    const uint32_t heapPages = heap->allocatedPages();
    GCPageMap map;
    // Nothing made yet: every address is unowned, clearing and releasing do nothing.
    for (uintptr_t a : {uintptr_t(0), uintptr_t(0x10000000), uintptr_t(0x7ff123456000), ~uintptr_t(0)})
        EXPECT_EQ(map.lookup(a), kPageNone) << std::hex << a;
    map.clearRange(0x10000000, 4);
    map.release(heap);
    EXPECT_EQ(map.pagesHeld(), 0u);

    // Ranges in two directories, released, then a range taken again.
    const uintptr_t low = uintptr_t(0x10000000), high = uintptr_t(0x7ff123456000);
    map.setRange(heap, low, 2, kPageSmallBlock);
    map.setRange(heap, high, 1, kPageLargeFirst);
    EXPECT_EQ(map.pagesHeld(), 2 * GCPageMap::kDirectoryPages + 2);
    EXPECT_EQ(heap->allocatedPages(), heapPages + map.pagesHeld());
    map.release(heap);
    EXPECT_EQ(map.pagesHeld(), 0u);
    EXPECT_EQ(heap->allocatedPages(), heapPages);
    EXPECT_EQ(map.lookup(low), kPageNone);
    EXPECT_EQ(map.lookup(high), kPageNone);
    map.setRange(heap, high, 1, kPageSmallBlock);
    EXPECT_EQ(map.lookup(high), kPageSmallBlock);
    EXPECT_EQ(map.lookup(low), kPageNone);
    EXPECT_EQ(map.lowest, high);
    EXPECT_EQ(map.pagesHeld(), 1 * GCPageMap::kDirectoryPages + 1);
    map.release(heap);
    EXPECT_EQ(heap->allocatedPages(), heapPages);
}

TEST_F(PageMapTest, MarkTableThatExactlyFillsTheRestOfThePageLeavesNoCurrentPage) {
    gc->markTablePage = nullptr;
    uint8_t* first = gc->allocBits(4096 - 64, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) & 0xFFF, 0u);
    ASSERT_NE(gc->markTablePage, nullptr);
    uint8_t* rest = gc->allocBits(64, 5);
    EXPECT_EQ(rest, first + 4096 - 64);
    EXPECT_EQ(gc->markTablePage, nullptr);
    gc->freeBits(rest, 64, 5);
    gc->freeBits(first, 4096 - 64, 0);
    // Freed tables are reused first, zeroed.
    uint8_t* again = gc->allocBits(64, 5);
    EXPECT_EQ(again, rest);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(again[i], 0);
    gc->freeBits(again, 64, 5);
}

TEST_F(PageMapTest, TooSmallRemainderGoesToAClassWhoseTablesFit) {
    gc->markTablePage = nullptr;
    uint8_t* first = gc->allocBits(4096 - 24, 0);
    // 24 bytes left: too small for a 512-byte table; kept for the first
    // class with outside tables of at most 24 bytes.
    uint8_t* next = gc->allocBits(512, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) & 0xFFF, 0u);
    int kept = -1;
    for (int i = 0; i < GC::kNumSizeClasses && kept < 0; ++i)
        if (gc->markTableFreeLists[i] == first + 4096 - 24) kept = i;
    ASSERT_GE(kept, 0);
    EXPECT_LE(gc->sets[GC::kFamilyPlain][kept]->markTableBytes, 24u);
    EXPECT_FALSE(gc->sets[GC::kFamilyPlain][kept]->marksInBlock);
    gc->freeBits(next, 512, 0);
    gc->freeBits(first, 4096 - 24, 0);
}

TEST_F(PageMapTest, TinyOutOfBlockMarkTablesDoNotOverlapOnTheirFreeList) {
    // Plain 1,968-byte blocks have 4-byte tables outside the block, which
    // still carry a pointer-sized link while free.
    GCAlloc* a = gc->allocatorFor(1968, 0);
    ASSERT_FALSE(a->marksInBlock);
    ASSERT_EQ(a->markTableBytes, 4u);
    std::vector<void*> items;
    std::set<uint8_t*> tables;
    for (int i = 0; i < 16; ++i) {
        void* p = gc->allocate(1968, 0);
        items.push_back(p);
        tables.insert(GCBlockHeader::of(p)->marks);
    }
    ASSERT_EQ(tables.size(), 8u);
    for (auto it = tables.begin(); std::next(it) != tables.end(); ++it)
        EXPECT_GE(*std::next(it) - *it, ptrdiff_t(sizeof(void*)));
    for (void* p : items) gc->free(p);
    gc->coalesceQuickLists();
    EXPECT_EQ(a->firstBlock, nullptr);
    // The tables come back from the free list, each whole.
    for (int i = 0; i < 16; ++i) {
        void* p = gc->allocate(1968, 0);
        EXPECT_EQ(markOf(p), 0);
        EXPECT_EQ(tables.count(GCBlockHeader::of(p)->marks), 1u);
        gc->free(p);
    }
}

} // namespace
} // namespace HXgc
