#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "gc/GCHeap.h"
#include "gc/tests/HeapTestSupport.h"
#include "host/mach/HostKernel.h"

namespace HXgc {
namespace {

using I = GCHeapInspector;
constexpr size_t kPage = GCHeap::kBlockSize;

// The dirty private pages the kernel counts for the mappings of the process
// that overlap [begin, end): its accounting of the heap's region, apart from
// whatever other threads of the process touch meanwhile.
long dirtyPrivatePagesOver(const char* begin, const char* end) {
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return -1;
    char line[512];
    bool inside = false;
    long kb = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from, to;
        long v;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
            inside = from < reinterpret_cast<uintptr_t>(end) && to > reinterpret_cast<uintptr_t>(begin);
            found = found || inside;
        } else if (inside && std::sscanf(line, "Private_Dirty: %ld kB", &v) == 1) {
            kb += v;
        }
    }
    std::fclose(f);
    return found ? kb * 1024 / long(hostkernel::systemPageSize()) : -1;
}

class DecommitTest : public HeapTest {
protected:
    // A heap of 97 pages (96 and the sentinel) whose single free run is cut
    // so that `free` pages (the sentinel included) are free; the live
    // initial size drops to 32 so that it does not bound the give-back.
    GCHeap* heapWithFree(uint32_t free) {
        GCHeap* heap = makeHeap(96);
        EXPECT_EQ(heap->totalHeapPages(), 97u);
        heap->config().initialPages = 32;
        filler_ = heap->allocPages(heap->freePages() - free);
        EXPECT_EQ(heap->freePages(), free);
        return heap;
    }
    void* filler_ = nullptr;
};

TEST_F(DecommitTest, AmountFollowsThePolicy) {
    struct Case {
        const char* what;
        uint32_t free;
        uint32_t hardLimit;
        uint32_t softLimit;
        uint32_t expected;
    } cases[] = {
        {"a tenth free gives nothing", 10, GCHeap::kNoLimit, 0, 0},
        {"over a quarter free: the excess, below the 32-page minimum when 32 or fewer are free", 30,
         GCHeap::kNoLimit, 0, 5},
        {"over a quarter free with more than 32 free: at least 32", 40, GCHeap::kNoLimit, 0, 32},
        {"a hard limit below the heap: down to one below it", 20, 90, 0, 8},
        {"a soft limit below the heap: down to one below it", 20, GCHeap::kNoLimit, 92, 6},
        {"a limit the allocated pages already pass gives nothing", 20, 70, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GCHeap* heap = heapWithFree(c.free);
        heap->config().hardLimitPages = c.hardLimit;
        heap->config().softLimitPages = c.softLimit;
        EXPECT_EQ(heap->decommitWanted(), c.free * 100 > 97 * 25);
        heap->decommitFreePages();
        EXPECT_EQ(heap->decommittedPages(), c.expected);
        EXPECT_EQ(heap->totalHeapPages(), 97 - c.expected);
        heap->config().hardLimitPages = GCHeap::kNoLimit;
        heap->config().softLimitPages = 0;
        heap->freePages(filler_);
        GCHeap::destroy();
    }
}

TEST_F(DecommitTest, LargeHeapExampleGivesBackTheExcessOverAQuarter) {
    // 705 pages of page table plus a 295-page large region: 1,000 pages.
    GCHeap* heap = makeHeap(704);
    heap->config().initialPages = 32;
    void* filler = heap->allocPages(heap->freePages() - 1);
    void* large = heap->allocPages(295);
    ASSERT_EQ(heap->totalHeapPages(), 1000u);
    heap->freePages(filler);
    void* used = heap->allocPages(400 - heap->allocatedPages());
    ASSERT_EQ(heap->allocatedPages(), 400u);
    heap->decommitFreePages();
    EXPECT_EQ(heap->decommittedPages(), 350u);
    heap->freePages(used);
    heap->freePages(large);
}

TEST_F(DecommitTest, NeverBelowTheInitialSize) {
    GCHeap* heap = makeHeap(96);
    heap->decommitFreePages();
    EXPECT_GE(heap->totalHeapPages(), 96u);
    heap->config().returnMemory = false;
    heap->config().initialPages = 0;
    heap->decommitFreePages();
    EXPECT_GE(heap->totalHeapPages(), 96u); // return memory is off
}

TEST_F(DecommitTest, UncommittedRunsLiveInTheLastListAndMergeOnlyWithEachOther) {
    GCHeap* heap = heapWithFree(10);    // a free run of 9 pages
    heap->config().softLimitPages = 93; // give back 97 - 93 + 1 = 5 pages
    heap->decommitFreePages();
    ASSERT_EQ(heap->decommittedPages(), 5u);
    char* freeStart = static_cast<char*>(filler_) + size_t(heap->pageCount(filler_)) * kPage;
    PageRun* uncommitted = I::run(heap, freeStart);
    EXPECT_FALSE(uncommitted->committed);
    EXPECT_EQ(uncommitted->pages, 5u);
    EXPECT_EQ(I::listOf(heap, uncommitted), GCHeap::kNumFreeLists - 1);
    PageRun* committed = I::run(heap, freeStart + 5 * kPage);
    EXPECT_TRUE(committed->committed);
    EXPECT_EQ(committed->pages, 4u);
    EXPECT_EQ(I::listOf(heap, committed), 3);

    // Freeing next to the uncommitted run does not merge with it.
    void* b = heap->allocPages(4);
    ASSERT_EQ(b, freeStart + 5 * kPage);
    heap->freePages(b);
    EXPECT_EQ(I::run(heap, b)->pages, 4u);
    EXPECT_EQ(I::run(heap, freeStart)->pages, 5u);

    // Decommitting it as well joins the two uncommitted runs.
    heap->config().softLimitPages = 89; // 92 - 89 + 1 = 4 pages
    heap->decommitFreePages();
    EXPECT_EQ(heap->decommittedPages(), 9u);
    PageRun* joined = I::run(heap, freeStart);
    EXPECT_EQ(joined->pages, 9u);
    EXPECT_FALSE(joined->committed);
    EXPECT_EQ(I::run(heap, b)->pages, 0u);
    heap->config().softLimitPages = 0;
    heap->freePages(filler_);
}

TEST_F(DecommitTest, MemoryReallyGoesBackAndRecommittedPagesReadZero) {
    GCHeap* heap = makeHeap(256);
    heap->config().initialPages = 0;
    HeapRegion* region = I::newest(heap);
    const size_t regionBytes = size_t(region->reserveTop - region->base);
    char* p = static_cast<char*>(heap->allocPages(200));
    std::memset(p, 0xAB, 200 * kPage);
    heap->freePages(p);

    const long residentBefore = hostkernel::residentPagesIn(region->base, regionBytes);
    const long processBefore = dirtyPrivatePagesOver(region->base, region->reserveTop);
    heap->decommitFreePages();
    const long decommitted = heap->decommittedPages();
    const long residentAfter = hostkernel::residentPagesIn(region->base, regionBytes);
    const long processAfter = dirtyPrivatePagesOver(region->base, region->reserveTop);
    ASSERT_GT(decommitted, 150);
    // The kernel's own count of the heap's resident pages falls by the
    // decommitted amount (4 KB system pages here).
    const long pagesPerHeapPage = long(kPage / hostkernel::systemPageSize());
    EXPECT_EQ(residentBefore - residentAfter, decommitted * pagesPerHeapPage);
    // And so does the dirty private memory the kernel accounts to the
    // region's mappings.
    ASSERT_GE(processBefore, 0);
    EXPECT_GT(processBefore - processAfter, decommitted * pagesPerHeapPage / 2);

    char* q = static_cast<char*>(heap->allocPages(200)); // recommits, no zero flag
    ASSERT_EQ(q, p);
    EXPECT_EQ(heap->decommittedPages(), 0u);
    for (size_t i = 0; i < size_t(decommitted) * kPage; ++i) ASSERT_EQ(q[i], 0) << i;
    heap->freePages(q);
}

TEST_F(DecommitTest, AnUncommittedRunLongEnoughIsTakenBackOnItsOwn) {
    GCHeap* heap = makeHeap(256);
    heap->config().initialPages = 0;
    heap->freePages(heap->allocPages(200));
    heap->decommitFreePages();
    const uint32_t decommitted = uint32_t(heap->decommittedPages());
    ASSERT_GT(decommitted, 64u);
    LogCapture log;
    heap->config().verbose = true;
    void* q = heap->allocPages(decommitted - 8);
    heap->config().verbose = false;
    ASSERT_NE(q, nullptr);
    // Only the pages taken are committed again; the log says how many and
    // then shows the regions.
    EXPECT_EQ(heap->decommittedPages(), 8u);
    const std::string line = "recommitted " + std::to_string(decommitted - 8) + " pages\n";
    const size_t at = log.text().find(line);
    ASSERT_NE(at, std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Heap representation format", at), std::string::npos) << log.text();
    heap->freePages(q);
}

TEST_F(DecommitTest, CommittedRunInTheLastListWinsOverAnUncommittedOne) {
    GCHeap* heap = makeHeap(512);
    heap->config().initialPages = 0;
    // An uncommitted run early in the heap, then a committed run of 200.
    char* a = static_cast<char*>(heap->allocPages(200));
    char* fence = static_cast<char*>(heap->allocPages(1));
    char* b = static_cast<char*>(heap->allocPages(200));
    char* fence2 = static_cast<char*>(heap->allocPages(1));
    heap->freePages(a);
    heap->config().softLimitPages = heap->totalHeapPages() - 199; // decommit exactly 200 pages
    heap->decommitFreePages();
    heap->config().softLimitPages = 0;
    ASSERT_FALSE(I::run(heap, a)->committed);
    heap->freePages(b);
    ASSERT_TRUE(I::run(heap, b)->committed);
    void* c = heap->allocPages(150);
    EXPECT_GE(static_cast<char*>(c), b); // taken from the committed run
    EXPECT_FALSE(I::run(heap, a)->committed);
    heap->freePages(c);
    heap->freePages(fence);
    heap->freePages(fence2);
}

TEST_F(DecommitTest, WholeFreeBlocksGoBackWithoutVirtualMemory) {
    GCHeapConfig config = testConfig(512);
    config.useVirtualMemory = false;
    GCHeap* heap = makeHeap(config);
    heap->config().initialPages = 0;
    void* first = heap->allocPages(heap->freePages() - 1);
    void* second = heap->allocPages(50); // a block of its own
    ASSERT_EQ(heap->regionCount(), 2u);
    heap->freePages(second);
    heap->freePages(first);
    const uint32_t before = heap->totalHeapPages();
    heap->decommitFreePages();
    EXPECT_EQ(heap->regionCount(), 1u);
    EXPECT_EQ(heap->totalHeapPages(), before - 65); // its 64 pages and its sentinel
    EXPECT_EQ(heap->pageCount(second), GCHeap::kNoLimit);
    // The heap still works after the table shrank.
    void* again = heap->allocPages(100);
    EXPECT_EQ(heap->pageCount(again), 100u);
    heap->freePages(again);
}

TEST_F(DecommitTest, PagesOfAFailedDecommitAreForgottenAndTheRestStillWorks) {
    GCHeap* heap = makeHeap(256);
    char* a = static_cast<char*>(heap->allocPages(10));
    char* b = static_cast<char*>(heap->allocPages(10));
    char* c = static_cast<char*>(heap->allocPages(10));
    heap->freePages(b);
    const uint32_t total = heap->totalHeapPages();
    HeapRegion* region = I::region(heap, a);
    char* reserveTop = region->reserveTop;

    // A run in the middle of a region splits the region in two.
    I::forgetFreeRun(heap, b);
    EXPECT_EQ(heap->pageCount(b), GCHeap::kNoLimit);
    EXPECT_EQ(heap->regionCount(), 2u);
    EXPECT_EQ(I::region(heap, a)->reserveTop, b);
    EXPECT_EQ(I::region(heap, c)->base, b + 10 * kPage);
    EXPECT_EQ(I::region(heap, c)->reserveTop, reserveTop);
    EXPECT_EQ(heap->totalHeapPages(), total - 9); // its head stays as a sentinel
    EXPECT_EQ(heap->pageCount(a), 10u);
    EXPECT_EQ(heap->pageCount(c), 10u);

    // A run that ends the committed part cuts the region there.
    char* rest = c + 10 * kPage;
    ASSERT_FALSE(I::run(heap, rest)->inUse());
    I::forgetFreeRun(heap, rest);
    EXPECT_EQ(heap->pageCount(rest), GCHeap::kNoLimit);
    EXPECT_EQ(I::region(heap, c)->reserveTop, rest);
    EXPECT_EQ(I::region(heap, c)->commitTop, rest);
    EXPECT_EQ(heap->pageCount(c), 10u);

    // The heap goes on: frees merge, and growth finds new memory.
    heap->freePages(a);
    heap->freePages(c);
    void* d = heap->allocPages(100);
    EXPECT_EQ(heap->pageCount(d), 100u);
    heap->freePages(d);
}

} // namespace
} // namespace HXgc
