#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include <thread>

#include "gc/SystemAlloc.h"
#include "gc/tests/CollectorTestSupport.h"

namespace HXgc {
namespace {

class AllocTest : public CollectorTest {};

TEST_F(AllocTest, RequestSizesRoundToTheirClassesAndLargeObjectsBeyond1968) {
    struct Case {
        uint32_t request;
        uint32_t itemSize; // 0: a large object
    } cases[] = {
        {0, 8},     {1, 8},     {8, 8},     {9, 16},      {127, 128},   {128, 128},   {129, 144},
        {136, 144}, {137, 144}, {145, 160}, {1312, 1312}, {1313, 1968}, {1968, 1968}, {1969, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        void* p = gc->allocate(c.request, 0);
        ASSERT_NE(p, nullptr);
        GCBlockHeader* header = GCBlockHeader::of(p);
        if (c.itemSize) {
            EXPECT_EQ(gc->pageType(p), kPageSmallBlock);
            EXPECT_EQ(header->size, c.itemSize);
            EXPECT_EQ(header->alloc, gc->allocatorFor(c.request, 0));
        } else {
            EXPECT_EQ(gc->pageType(p), kPageLargeFirst);
            EXPECT_EQ(header->alloc, gc->largeAlloc);
            // 1,969 becomes a request of 1,976, which fits one page.
            EXPECT_EQ(header->size, 4096 - GCLargeAlloc::kObjectOffset);
        }
        gc->free(p);
    }
}

TEST_F(AllocTest, EveryFlagFamilyLandsInItsAllocatorSet) {
    struct Case {
        uint32_t flags;
        GC::Family family;
    } cases[] = {
        {0x00, GC::kFamilyPlain},
        {0x01, GC::kFamilyPlain},
        {0x02, GC::kFamilyPointers},
        {0x13, GC::kFamilyPointers},
        {0x04, GC::kFamilyFinalized},
        {0x06, GC::kFamilyPointersFinalized},
        {0x17, GC::kFamilyPointersFinalized},
        {0x08, GC::kFamilyCounted},
        {0x0A, GC::kFamilyCounted},
        {0x0C, GC::kFamilyCounted},
        {0x0E, GC::kFamilyCounted},
        {0x0F, GC::kFamilyCounted},
        {0x1F, GC::kFamilyCounted},
        {0x20, GC::kFamilyPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        void* p = gc->allocate(40, c.flags);
        GCBlockHeader* header = GCBlockHeader::of(p);
        GCAlloc* expected = gc->sets[c.family][4];
        EXPECT_EQ(header->alloc, expected);
        EXPECT_EQ(header->containsPointers, expected->containsPointers);
        EXPECT_EQ(header->counted, c.family == GC::kFamilyCounted);
        // The initial mark byte carries the finalize and exact flags only.
        EXPECT_EQ(markOf(p), c.flags & 0x14);
        // The finalize flag would run a destructor over raw memory at teardown.
        GCBlockHeader::of(p)->markByte(p) &= uint8_t(~kFinalize);
        gc->free(p);
    }
    // Large objects record the pointer and counted flags in their header.
    void* big = gc->allocate(5000, 0x0A);
    EXPECT_EQ(GCBlockHeader::of(big)->containsPointers, 1);
    EXPECT_EQ(GCBlockHeader::of(big)->counted, 1);
    EXPECT_EQ(markOf(big), 0);
    gc->free(big);
}

TEST_F(AllocTest, SizeClassConstantsMatchTheirRules) {
    // itemSize → multiplier and shift (independent of the header's size).
    struct Row {
        uint32_t itemSize, markShift, multiplier, shift;
    } rows[] = {
        {8, 3, 4097, 15},   {16, 4, 4097, 16},  {24, 4, 5462, 17},    {104, 6, 5042, 19},
        {128, 7, 4097, 19}, {560, 9, 7490, 22}, {1968, 10, 4263, 23},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.itemSize);
        GCAlloc* a = gc->allocatorFor(r.itemSize, 2);
        EXPECT_EQ(a->itemSize, r.itemSize);
        EXPECT_EQ(a->itemsPerBlock, GCAlloc::kItemArea / r.itemSize);
        EXPECT_EQ(a->markShift, r.markShift);
        EXPECT_EQ(a->markTableBytes, 4096u >> r.markShift);
        EXPECT_EQ(a->indexMultiplier, r.multiplier);
        EXPECT_EQ(a->indexShift, r.shift);
    }
    // Pointer-free families keep their tables outside; pointer families
    // inside when the gap holds them.
    EXPECT_FALSE(gc->allocatorFor(1968, 0)->marksInBlock);
    EXPECT_TRUE(gc->allocatorFor(1968, 2)->marksInBlock);
    EXPECT_FALSE(gc->allocatorFor(8, 2)->marksInBlock);
    EXPECT_EQ(gc->allocatorFor(1968, 2)->itemsPerBlock, 2u);

    GCAlloc* odd = new (systemMalloc(sizeof(GCAlloc))) GCAlloc(gc, 20, false, false, false, 2, 0);
    EXPECT_EQ(odd->itemSize, 24u);
    odd->~GCAlloc();
    systemFree(odd);
}

TEST_F(AllocTest, ItemIndexIsExactForEveryOffsetOfEveryClass) {
    for (int i = 0; i < GC::kNumSizeClasses; ++i) {
        for (int family : {GC::kFamilyPlain, GC::kFamilyPointers}) {
            GCAlloc* a = gc->sets[family][i];
            void* p = a->allocItem(0);
            GCBlock* block = blockOf(p);
            uintptr_t first = reinterpret_cast<uintptr_t>(block->firstItem);
            EXPECT_EQ(first + a->itemsPerBlock * a->itemSize, uintptr_t(block) + 4096);
            for (uint32_t offset = 0; offset < a->itemsPerBlock * a->itemSize; ++offset) {
                char* expected = block->firstItem + offset / a->itemSize * a->itemSize;
                if (a->itemStart(block, first + offset) != expected) {
                    ADD_FAILURE() << "class " << a->itemSize << " offset " << offset;
                    break;
                }
            }
            gc->free(p);
        }
    }
}

TEST_F(AllocTest, NewBlockHandsOutItemsInAscendingOrderZeroFilled) {
    GCAlloc* a = gc->allocatorFor(48, 0);
    std::vector<char*> items;
    for (uint32_t i = 0; i < a->itemsPerBlock; ++i) items.push_back(static_cast<char*>(gc->allocate(48, 0)));
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    EXPECT_EQ(items.front(), blockOf(items.front())->firstItem);
    for (char* p : items) EXPECT_TRUE(std::all_of(p, p + 48, [](char c) { return c == 0; }));
    // The next allocation needs a second block.
    void* next = gc->allocate(48, 0);
    EXPECT_NE(blockOf(next), blockOf(items.front()));
}

TEST_F(AllocTest, FindObjectStartAnswersForEveryInteriorAddressAndNothingElse) {
    char* small = static_cast<char*>(gc->allocate(100, 2)); // class 104
    GCBlock* block = blockOf(small);
    for (uint32_t i = 0; i < 104; ++i) EXPECT_EQ(gc->findObjectStart(small + i), small);
    for (char* a = reinterpret_cast<char*>(block); a < block->firstItem; a += 8)
        EXPECT_EQ(gc->findObjectStart(a), nullptr);

    const uint32_t offset = GCLargeAlloc::kObjectOffset;
    char* large = static_cast<char*>(gc->allocate(3 * 4096 - offset, 0)); // exactly three pages
    char* page = large - offset;
    ASSERT_EQ(GCLargeAlloc::pagesFor(3 * 4096 - offset), 3u);
    EXPECT_EQ(gc->pageType(page), kPageLargeFirst);
    EXPECT_EQ(gc->pageType(page + 4096), kPageLargeContinuation);
    EXPECT_EQ(gc->pageType(page + 8191 + 4096), kPageLargeContinuation);
    for (uint32_t i = 0; i < offset; ++i) EXPECT_EQ(gc->findObjectStart(page + i), nullptr);
    for (uint32_t i = offset; i < 3 * 4096; i += 97) EXPECT_EQ(gc->findObjectStart(page + i), large);
    EXPECT_EQ(gc->findObjectStart(page + 3 * 4096 - 1), large);

    // The page after a block lies within the map's bounds but is not mapped.
    char* past = page + 3 * 4096;
    if (gc->pageType(past) == kPageNone) {
        EXPECT_EQ(gc->findObjectStart(past), nullptr);
    }
    char* afterSmall = reinterpret_cast<char*>(block) + 4096;
    EXPECT_LT(uintptr_t(afterSmall), gc->pageMap.highest);

    int onStack = 0;
    void* fromMalloc = std::malloc(64);
    EXPECT_EQ(gc->findObjectStart(&onStack), nullptr);
    EXPECT_EQ(gc->findObjectStart(fromMalloc), nullptr);
    EXPECT_EQ(gc->findObjectStart(nullptr), nullptr);
    std::free(fromMalloc);

    EXPECT_FALSE(gc->isRCObject(small));
    void* counted = gc->allocate(24, 0x08);
    EXPECT_TRUE(gc->isRCObject(counted));
    EXPECT_FALSE(gc->isRCObject(static_cast<char*>(counted) + 8));
    EXPECT_FALSE(gc->isRCObject(nullptr));
    GCBlockHeader::of(counted)->markByte(counted) &= uint8_t(~kFinalize);
}

TEST_F(AllocTest, UnmappedPageInsideTheBoundsIsNotManaged) {
    // Take a block, give it back, keep a neighbour so the bounds cover it.
    void* keep = gc->allocate(5000, 0);
    void* gone = gc->allocate(5000, 0);
    char* gonePage = static_cast<char*>(gone) - GCLargeAlloc::kObjectOffset;
    gc->free(gone);
    EXPECT_GE(uintptr_t(gonePage), gc->pageMap.lowest);
    EXPECT_LT(uintptr_t(gonePage), gc->pageMap.highest);
    EXPECT_EQ(gc->pageType(gonePage), kPageNone);
    EXPECT_EQ(gc->findObjectStart(gonePage + 100), nullptr);
    EXPECT_EQ(gc->findObjectStart(gonePage + 5000), nullptr);
    gc->free(keep);
}

TEST_F(AllocTest, FreedItemIsMarkedFreeAndComesBackFirst) {
    GCAlloc* a = gc->allocatorFor(64, 0);
    char* p = static_cast<char*>(gc->allocate(64, 0));
    std::memset(p, 0xAB, 64);
    int32_t inUse = a->bytesInUse;
    int32_t budget = gc->policy.budgetRemaining;
    gc->free(p);
    EXPECT_EQ(markOf(p) & kStateMask, kFree);
    EXPECT_EQ(a->bytesInUse, inUse - 64);
    EXPECT_EQ(gc->policy.budgetRemaining, budget + 64);
    EXPECT_EQ(a->quickList, p);
    EXPECT_EQ(gc->findObjectStart(p + 10), p); // still an item slot of a live block
    // A second free changes nothing.
    gc->free(p);
    EXPECT_EQ(a->bytesInUse, inUse - 64);
    char* again = static_cast<char*>(gc->allocate(64, 0));
    EXPECT_EQ(again, p);
    EXPECT_TRUE(std::all_of(again, again + 64, [](char c) { return c == 0; }));
    EXPECT_EQ(markOf(again), 0);
}

TEST_F(AllocTest, CountedItemKeepsItsContentsApartFromTheLinkWord) {
    char* p = static_cast<char*>(gc->allocate(32, 0x08));
    std::memset(p, 0x5A, 32);
    GCBlockHeader::of(p)->markByte(p) &= uint8_t(~kFinalize);
    gc->free(p);
    char* again = static_cast<char*>(gc->allocate(32, 0x08));
    ASSERT_EQ(again, p);
    EXPECT_EQ(*reinterpret_cast<void**>(again), nullptr);
    EXPECT_TRUE(std::all_of(again + 8, again + 32, [](char c) { return c == 0x5A; }));
    GCBlockHeader::of(p)->markByte(p) &= uint8_t(~kFinalize);
}

TEST_F(AllocTest, WhollyFreeBlockGoesBackToTheHeapWhenQuickListsCoalesce) {
    GCAlloc* a = gc->allocatorFor(200, 0);
    std::vector<void*> items;
    for (uint32_t i = 0; i < a->itemsPerBlock; ++i) items.push_back(gc->allocate(200, 0));
    GCBlock* block = blockOf(items[0]);
    uint32_t owned = gc->pagesOwned();
    for (void* p : items) gc->free(p);
    EXPECT_EQ(gc->pageType(block), kPageSmallBlock); // parked on the quick list
    gc->coalesceQuickLists();
    EXPECT_EQ(gc->pageType(block), kPageNone);
    EXPECT_EQ(gc->findObjectStart(items[0]), nullptr);
    EXPECT_EQ(a->firstBlock, nullptr);
    EXPECT_EQ(gc->pagesOwned(), owned - 1);
    size_t ask, allocated;
    a->getUsageInfo(ask, allocated);
    EXPECT_EQ(allocated, 0u);
}

TEST_F(AllocTest, FreedLargeObjectReturnsItsPages) {
    uint32_t owned = gc->pagesOwned();
    char* p = static_cast<char*>(gc->allocate(20000, 0));
    uint32_t pages = GCLargeAlloc::pagesFor(20000);
    EXPECT_EQ(gc->pagesOwned(), owned + pages);
    EXPECT_EQ(gc->largeAlloc->totalBytes, pages * 4096 - GCLargeAlloc::kObjectOffset);
    gc->free(p);
    EXPECT_EQ(gc->pagesOwned(), owned);
    EXPECT_EQ(gc->largeAlloc->totalBytes, 0u);
    EXPECT_EQ(gc->largeAlloc->blocks, nullptr);
    for (uint32_t i = 0; i < pages; ++i) EXPECT_EQ(gc->pageType(p + i * 4096), kPageNone);
    gc->free(nullptr); // does nothing
}

TEST_F(AllocTest, LargeObjectPageCounts) {
    const uint32_t onePage = 4096 - GCLargeAlloc::kObjectOffset;
    struct Case {
        uint32_t size, pages;
    } cases[] = {{1976, 1}, {onePage, 1}, {onePage + 1, 2}, {onePage + 4096, 2}, {onePage + 4097, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = gc->largeAlloc->allocItem(c.size, 0);
        EXPECT_EQ(GCBlockHeader::of(p)->size, c.pages * 4096 - GCLargeAlloc::kObjectOffset);
        EXPECT_EQ(GCLargeAlloc::pagesFor(c.size), c.pages);
        gc->free(p);
    }
}

TEST_F(AllocTest, ExplicitFreeWhileMarkingIsDeferredForQueuedItems) {
    auto* p = static_cast<char*>(gc->allocate(64, 0x17));
    int destroyed = 0;
    new (p) Counted(&destroyed);
    std::memset(p + 16, 0x77, 48);
    void* vtable = *reinterpret_cast<void**>(p);
    GCBlockHeader::of(p)->markByte(p) |= kQueued;
    gc->marking = 1;
    GCAlloc* a = gc->allocatorFor(64, 0x17);
    void* quickBefore = a->quickList;
    gc->free(p);
    EXPECT_EQ(a->quickList, quickBefore);
    EXPECT_EQ(*reinterpret_cast<void**>(p), vtable); // the vtable word survives
    EXPECT_TRUE(std::all_of(p + 8, p + 64, [](char c) { return c == 0; }));
    EXPECT_EQ(markOf(p) & kFinalize, 0);
    gc->marking = 0;

    // Large objects: protected, or queued, defer as well.
    char* big = static_cast<char*>(gc->allocate(6000, 0));
    GCLargeBlock::of(big)->protectFlags = kProtected;
    gc->marking = 1;
    uint32_t owned = gc->pagesOwned();
    gc->free(big);
    EXPECT_EQ(gc->pagesOwned(), owned);
    EXPECT_EQ(gc->pageType(big), kPageLargeFirst);
    gc->marking = 0;
    GCLargeBlock::of(big)->protectFlags = 0;
    gc->free(big);
    EXPECT_EQ(gc->pagesOwned(), owned - GCLargeAlloc::pagesFor(6000));

    // The deferred item dies at the next sweep without its destructor.
    gc->sweepEverything();
    EXPECT_EQ(destroyed, 0);
}

TEST_F(AllocTest, FreeingIntoAPendingBlockSweepsItAndReleasesAWhollyFreeBlock) {
    GCAlloc* a = gc->allocatorFor(300, 0);
    void* live = gc->allocate(300, 0);
    void* dead = gc->allocate(300, 0);
    GCBlock* block = blockOf(live);
    gc->coalesceQuickLists();
    GCBlockHeader::of(live)->markByte(live) |= kMark;
    a->finalize();
    a->finalizing = 0;
    EXPECT_EQ(block->blockFlags & kBlockPendingSweep, kBlockPendingSweep);
    EXPECT_EQ(a->needsSweep, block);
    EXPECT_EQ(markOf(dead) & kStateMask, 0); // dead but not yet swept
    gc->free(live);
    EXPECT_EQ(a->needsSweep, nullptr);
    EXPECT_EQ(gc->pageType(block), kPageNone);
    EXPECT_EQ(a->firstBlock, nullptr);
    EXPECT_EQ(a->bytesInUse, 0);
}

TEST_F(AllocTest, FinalizationRunsDestructorsOfDeadItemsOnceAndKeepsMarkedOnes) {
    int destroyed = 0;
    GCAlloc* a = gc->allocatorFor(sizeof(Counted), 0x17);
    std::vector<Counted*> objects;
    for (int i = 0; i < 6; ++i)
        objects.push_back(new (gc->allocate(sizeof(Counted), 0x17)) Counted(&destroyed));
    GCBlock* block = blockOf(objects[0]);
    gc->coalesceQuickLists();

    // Every allocated item marked: all survive, marks cleared, free items 3.
    for (Counted* o : objects) GCBlockHeader::of(o)->markByte(o) |= kMark;
    gc->collecting = 1;
    gc->finalize();
    gc->collecting = 0;
    EXPECT_EQ(destroyed, 0);
    for (Counted* o : objects) EXPECT_EQ(markOf(o), 0x14);
    for (void* f = block->freeList; f; f = *static_cast<void**>(f)) EXPECT_EQ(markOf(f), kFree);
    EXPECT_EQ(a->firstFree, block);
    EXPECT_EQ(a->needsSweep, nullptr);

    // Half marked: the others' destructors run once, the block waits for
    // its lazy sweep, which frees them.
    for (int i = 0; i < 3; ++i) GCBlockHeader::of(objects[i])->markByte(objects[i]) |= kMark;
    gc->collecting = 1;
    gc->finalize();
    gc->collecting = 0;
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(a->needsSweep, block);
    gc->finishLazySweep();
    EXPECT_EQ(a->needsSweep, nullptr);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(markOf(objects[i]), kFree);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(markOf(objects[i]) & kStateMask, 0);

    // Nothing marked: the rest die and the block is released by the sweep.
    gc->marking = 1;
    gc->sweep();
    EXPECT_EQ(destroyed, 6);
    EXPECT_EQ(gc->pageType(block), kPageNone);
}

TEST_F(AllocTest, TeardownRunsEveryFinalizerExactlyOnce) {
    int destroyed = 0;
    for (uint32_t size : {24u, 200u, 1968u, 3000u, 70000u}) {
        new (gc->allocate(size, 0x17)) Counted(&destroyed);
        new (gc->allocate(size, 0x1F)) Counted(&destroyed);
        gc->allocate(size, 0x02); // no finalizer
    }
    scope.reset();
    delete gc;
    gc = nullptr;
    EXPECT_EQ(destroyed, 10);
    gc = new GC(heap);
    scope.emplace(gc);
}

TEST_F(AllocTest, ItemAllocatedDuringASweepSurvivesOnlyAFinalizationStillToCome) {
    GCAlloc* a = gc->allocatorFor(72, 0);
    GCAlloc* b = gc->allocatorFor(72, 2);
    gc->allocate(72, 0);
    gc->allocate(72, 2);
    gc->coalesceQuickLists();
    gc->collecting = 1;
    gc->marking = 1;
    // Before any finalization in this sweep: born marked.
    void* early = gc->allocate(72, 0);
    EXPECT_EQ(markOf(early) & kStateMask, kMark);
    a->finalize();
    // After its allocator's finalization (epoch inverted at the pass's end,
    // but the block recorded this sweep's epoch): not marked.
    void* late = gc->allocate(72, 0);
    EXPECT_EQ(markOf(late) & kStateMask, 0);
    EXPECT_EQ(a->quickList, nullptr); // collecting keeps quick lists empty
    a->finalizing = 0;
    (void)b;
    gc->collecting = 0;
    gc->marking = 0;
    gc->clearMarks();
}

// A finalized large object whose destructor allocates another one.
struct AllocatingOnDeath : GCTraceableBase {
    explicit AllocatingOnDeath(GC* gc) : gc(gc) {}
    ~AllocatingOnDeath() override { madeInDestructor = gc->allocate(8000, 0); }
    GC* gc;
    static void* madeInDestructor;
};
void* AllocatingOnDeath::madeInDestructor = nullptr;

TEST_F(AllocTest, LargeObjectsBornDuringASweepSurviveItUnlessADestructorMadeThem) {
    auto* dying = new (gc->allocate(8000, 0x17)) AllocatingOnDeath(gc);
    void* survivor = gc->allocate(8000, 0);
    GCLargeBlock::of(survivor)->markByte |= kMark | kQueued;
    gc->marking = 1;
    gc->collecting = 1;
    void* bornMarked = gc->allocate(8000, 0);
    EXPECT_EQ(GCLargeBlock::of(bornMarked)->markByte & kStateMask, kMark);
    gc->largeAlloc->finalize();
    ASSERT_NE(AllocatingOnDeath::madeInDestructor, nullptr);
    EXPECT_EQ(GCLargeBlock::of(AllocatingOnDeath::madeInDestructor)->markByte & kStateMask, 0);
    // Survivors end with marked and queued clear; the dead one is queued
    // for release.
    EXPECT_EQ(GCLargeBlock::of(survivor)->markByte & kStateMask, 0);
    EXPECT_EQ(GCLargeBlock::of(bornMarked)->markByte & kStateMask, 0);
    EXPECT_EQ(gc->deadLargeObjects, GCLargeBlock::of(dying));
    std::set<void*> listed;
    for (GCLargeBlock* b = gc->largeAlloc->blocks; b; b = b->nextBlock()) listed.insert(b->object());
    EXPECT_EQ(listed, (std::set<void*>{survivor, bornMarked, AllocatingOnDeath::madeInDestructor}));
    size_t ask, total;
    gc->largeAlloc->getUsageInfo(ask, total);
    EXPECT_EQ(total, 3 * (GCLargeAlloc::pagesFor(8000) * 4096 - GCLargeAlloc::kObjectOffset));
    gc->collecting = 0;
    gc->marking = 0;
    // The sweep releases the dead block's pages; the survivors stay.
    gc->marking = 1;
    gc->collecting = 1;
    GCLargeBlock::of(survivor)->markByte |= kMark;
    GCLargeBlock::of(bornMarked)->markByte |= kMark;
    GCLargeBlock::of(AllocatingOnDeath::madeInDestructor)->markByte |= kMark;
    gc->sweep();
    EXPECT_EQ(gc->deadLargeObjects, nullptr);
    EXPECT_EQ(gc->pageType(dying), kPageNone);
    EXPECT_EQ(gc->pageType(survivor), kPageLargeFirst);
    EXPECT_EQ(gc->largeAlloc->totalBytes, total);
}

TEST_F(AllocTest, CoalescingGivesBackQuickListRoomAboveOneBlock) {
    GCAlloc* a = gc->allocatorFor(512, 0);
    const uint32_t n = a->itemsPerBlock;
    std::vector<void*> items;
    for (uint32_t i = 0; i < 3 * n; ++i) items.push_back(gc->allocate(512, 0));
    // Each exhausted quick-list room takes one block's worth more: after
    // 2n frees the allocator holds 3n items' worth.
    for (uint32_t i = 0; i < 2 * n; ++i) gc->free(items[i]);
    ASSERT_EQ(a->quickObtained, int32_t(3 * n));
    int32_t budget = gc->quickListBudget;
    a->coalesceQuickList();
    EXPECT_EQ(gc->quickListBudget, budget + int32_t(2 * n * a->itemSize));
    EXPECT_EQ(a->quickCapacity, int32_t(n));
    EXPECT_EQ(a->quickObtained, int32_t(n));
}

TEST_F(AllocTest, AllocateExtraAddsTheTail) {
    void* p = gc->allocateExtra(100, 28, 0);
    EXPECT_EQ(GCBlockHeader::of(p)->size, 128u);
    void* q = gc->allocateExtra(1968, 1, 0);
    EXPECT_EQ(gc->pageType(q), kPageLargeFirst);
}

TEST_F(AllocTest, ReleaseRequestCollectsOnTheOwnerAndFromAnIdleCollectorOnly) {
    uint32_t before = gc->collectionRequests();
    gc->memoryStatusChange(1, kMemSoftLimit);
    gc->memoryStatusChange(1, kMemNormal);
    EXPECT_EQ(gc->collectionRequests(), before);
    gc->memoryStatusChange(1, kMemReleaseRequest);
    EXPECT_EQ(gc->collectionRequests(), before + 1);

    // Another thread: nothing while this thread holds the collector, one
    // collection when it is free.
    auto fromOtherThread = [&] {
        std::thread t([&] {
            HeapEnterFrame other;
            gc->memoryStatusChange(1, kMemReleaseRequest);
        });
        t.join();
    };
    fromOtherThread();
    EXPECT_EQ(gc->collectionRequests(), before + 1);
    scope.reset();
    fromOtherThread();
    EXPECT_EQ(gc->collectionRequests(), before + 2);
    EXPECT_FALSE(gc->isHeld());
    scope.emplace(gc);
}

// ---- Limits and aborts

// Past the soft limit the heap refuses every may-fail request.
class SoftLimitTest : public CollectorTest {
protected:
    GCHeapConfig heapConfig() override {
        GCHeapConfig config = testConfig(256);
        config.softLimitPages = 512;
        return config;
    }
    // No collection work: a refused request must leave the budget exactly
    // as it was, which a mark step's new step budget would not.
    GCConfig collectorConfig() override {
        GCConfig config;
        config.mode = kGCModeOff;
        return config;
    }
};

class HardLimitTest : public CollectorTest {
protected:
    GCHeapConfig heapConfig() override {
        GCHeapConfig config = testConfig(256);
        config.hardLimitPages = 512;
        return config;
    }
};

TEST_F(SoftLimitTest, MayFailAllocationsBeyondTheLimitReturnNullAndChangeNothing) {
    uint32_t owned = gc->pagesOwned();
    int32_t budget = gc->policy.budgetRemaining;
    EXPECT_EQ(gc->allocate(4096 * 1024, GC::kCanFail), nullptr);
    EXPECT_EQ(gc->largeAlloc->totalBytes, 0u);
    EXPECT_EQ(gc->largeAlloc->blocks, nullptr);
    EXPECT_EQ(gc->pagesOwned(), owned);
    EXPECT_EQ(gc->policy.budgetRemaining, budget);

    // Fill the heap with large objects, then a small class with its marks
    // inside its blocks has no page for a block.
    std::vector<void*> filler;
    while (void* p = gc->allocate(4096 * 8, GC::kCanFail)) filler.push_back(p);
    while (void* p = gc->allocate(4000, GC::kCanFail)) filler.push_back(p);
    GCAlloc* a = gc->allocatorFor(1968, 2 | GC::kCanFail);
    ASSERT_EQ(a->firstBlock, nullptr);
    int32_t inUse = a->bytesInUse;
    EXPECT_EQ(gc->allocate(1968, 2 | GC::kCanFail), nullptr);
    EXPECT_EQ(a->firstBlock, nullptr);
    EXPECT_EQ(a->firstFree, nullptr);
    EXPECT_EQ(a->bytesInUse, inUse);
    for (void* p : filler) gc->free(p);
    // Without may-fail the same request is served.
    EXPECT_NE(gc->allocate(1968, 2), nullptr);
    // One byte below the large allocator's limit passes its size check and
    // is refused by the heap.
    EXPECT_EQ(gc->largeAlloc->allocItem(GCLargeAlloc::kTooLarge - 8, GC::kCanFail), nullptr);
}

TEST_F(HardLimitTest, AllocationBeyondTheLimitWithoutMayFailAborts) {
    heap->addDestroyHold();
    bool returned = frame->run([&] {
        GCAutoEnter inner(gc); // nested: enters nothing
        gc->allocate(4096 * 1024, 0);
    });
    EXPECT_FALSE(returned);
    heap->removeDestroyHold();
}

using AbortDeathTest = CollectorTest;

TEST_F(AbortDeathTest, TooLargeRequestsAbortWithTheLimitMessage) {
    auto expectTooLarge = [&](auto&& request) {
        EXPECT_DEATH(
            {
                logToStderr();
                // The abort unwinds to the frame; dying here shows it came.
                if (!frame->run(request)) std::abort();
            },
            "Implementation limit exceeded: attempting to allocate too-large object");
    };
    expectTooLarge([&] { gc->allocate(0xFFFFFFF9u, 0); });
    expectTooLarge([&] { gc->allocate(0xFFFFFFFFu, GC::kCanFail); });
    expectTooLarge([&] { gc->allocateExtra(0xFFFFFFF0u, 0x20, 0); });
    expectTooLarge([&] { gc->largeAlloc->allocItem(GCLargeAlloc::kTooLarge, GC::kCanFail); });
}

} // namespace
} // namespace HXgc
