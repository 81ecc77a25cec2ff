#include "gc/GCHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "gc/Platform.h"
#include "gc/SystemAlloc.h"
#include "gc/tests/HeapTestSupport.h"

namespace HXgc {
namespace {

using I = GCHeapInspector;
constexpr size_t kPage = GCHeap::kBlockSize;

uint32_t tablePagesFor(uint32_t entries) {
    return uint32_t((entries * sizeof(PageRun) + kPage - 1) / kPage);
}

class PageHeapTest : public HeapTest {};

TEST_F(PageHeapTest, InitialHeapIsOneRegionWithTableRecordPageAndOneCleanFreeRun) {
    GCHeap* heap = makeHeap(256);
    HeapRegion* region = I::newest(heap);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->previous, nullptr);
    EXPECT_EQ(size_t(region->reserveTop - region->base), 512 * kPage);
    EXPECT_EQ(size_t(region->commitTop - region->base), 256 * kPage);
    EXPECT_EQ(I::tableLength(heap), 257u);
    const uint32_t table = tablePagesFor(257);
    EXPECT_EQ(I::tablePages(heap), table);
    EXPECT_EQ(heap->allocatedPages(), table + 1); // table and one record page
    PageRun* free = I::run(heap, pageAt(region->base, table + 1));
    ASSERT_NE(free, nullptr);
    EXPECT_FALSE(free->inUse());
    EXPECT_TRUE(free->committed);
    EXPECT_FALSE(free->dirty);
    EXPECT_EQ(free->pages, 256 - table - 1);
    EXPECT_EQ(I::listOf(heap, free), GCHeap::kNumFreeLists - 1);
    EXPECT_EQ(heap->totalHeapPages(), 257u);
}

// What the kernel reports of the mapping holding `address`: its flags and
// the kilobytes of it in large pages. False when no mapping holds it.
struct MappingReport {
    std::string flags;
    long largeKb = 0;
};
bool reportMapping(const void* address, MappingReport& out) {
    std::FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return false;
    char line[512];
    bool inside = false, found = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from, to;
        long kb;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
            inside =
                from <= reinterpret_cast<uintptr_t>(address) && reinterpret_cast<uintptr_t>(address) < to;
            found = found || inside;
        } else if (inside && std::sscanf(line, "AnonHugePages: %ld kB", &kb) == 1) {
            out.largeKb = kb;
        } else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            out.flags = line + 8;
        }
    }
    std::fclose(f);
    return found;
}

// The kernel's count of large-page faults that failed and fell back to small
// pages (-1 when it is not readable).
long largePageFallbacks() {
    std::FILE* f = std::fopen("/proc/vmstat", "r");
    if (!f) return -1;
    char line[128];
    long n = -1, v;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "thp_fault_fallback %ld", &v) == 1) n = v;
    std::fclose(f);
    return n;
}

bool systemGivesLargePages() {
    std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!f) return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    return read && std::strstr(line, "[never]") == nullptr;
}

TEST_F(PageHeapTest, TheFirstRegionStartsOnALargePageBoundaryWhateverItsSize) {
    for (uint32_t pages : {32u, 256u, 512u, 1024u, 1500u}) {
        GCHeap* heap = makeHeap(pages);
        HeapRegion* region = I::newest(heap);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(region->base) % kPlatformLargePage, 0u) << pages << " pages";
        // Every committed page is the heap's, reading zero.
        const char* last = region->commitTop - 1;
        EXPECT_EQ(*last, 0) << pages << " pages";
        GCHeap::destroy();
    }
}

TEST_F(PageHeapTest, TheStartUpPagesAreOneLargePageWhereTheSystemHasThem) {
    const bool largePages = systemGivesLargePages();
    const long fallbacksBefore = largePageFallbacks();
    GCHeap* heap = makeHeap(1024);
    const long fallbacksAfter = largePageFallbacks();
    HeapRegion* region = I::newest(heap);
    ASSERT_NE(region, nullptr);
    MappingReport first, second;
    ASSERT_TRUE(reportMapping(region->base, first));
    ASSERT_TRUE(reportMapping(region->base + kPlatformLargePage, second));
    // The hint covers the first large page only: what a bigger heap uses
    // past it comes in small pages as it is written.
    if (largePages) EXPECT_NE(first.flags.find(" hg"), std::string::npos) << first.flags;
    EXPECT_EQ(second.flags.find(" hg"), std::string::npos) << second.flags;
    EXPECT_EQ(second.largeKb, 0);
    // The populated start pages came as one large page, unless the kernel
    // had none to give at that moment (a fallback it counts). A page written
    // before the hint would have kept the range in small pages, no fallback.
    // Where the system gives none, the hinted range is small pages as before.
    if (!largePages)
        EXPECT_EQ(first.largeKb, 0);
    else if (fallbacksAfter == fallbacksBefore)
        EXPECT_EQ(size_t(first.largeKb) * 1024, kPlatformLargePage);
}

TEST_F(PageHeapTest, AHeapSmallerThanALargePageTakesNoHint) {
    GCHeap* heap = makeHeap(256);
    MappingReport first;
    ASSERT_TRUE(reportMapping(I::newest(heap)->base, first));
    EXPECT_EQ(first.flags.find(" hg"), std::string::npos) << first.flags;
    EXPECT_EQ(first.largeKb, 0);
}

TEST_F(PageHeapTest, FreeListOfRunLengths) {
    GCHeap* heap = makeHeap(512);
    struct Case {
        uint32_t pages;
        int list;
    } cases[] = {{1, 0}, {15, 14}, {16, 15}, {23, 15}, {24, 16}, {127, 28}, {128, 29}};
    for (const Case& c : cases) {
        // Free a run of the given length between two runs in use.
        void* a = heap->allocPages(c.pages);
        void* fence = heap->allocPages(1);
        heap->freePages(a);
        PageRun* run = I::run(heap, a);
        EXPECT_EQ(run->pages, c.pages);
        EXPECT_EQ(I::listOf(heap, run), c.list) << c.pages << " pages";
        heap->freePages(fence);
    }
}

TEST_F(PageHeapTest, FreeingMergesWithFreeCommittedNeighbours) {
    GCHeap* heap = makeHeap(256);
    char* a = static_cast<char*>(heap->allocPages(2));
    char* b = static_cast<char*>(heap->allocPages(2));
    char* c = static_cast<char*>(heap->allocPages(2));
    ASSERT_EQ(b, a + 2 * kPage);
    ASSERT_EQ(c, b + 2 * kPage);
    PageRun* rest = I::run(heap, c + 2 * kPage);
    const uint32_t restPages = rest->pages;
    heap->freePages(a);
    heap->freePages(c); // merges with the free run after it
    EXPECT_EQ(I::run(heap, c)->pages, restPages + 2);
    heap->freePages(b); // joins both neighbours
    PageRun* all = I::run(heap, a);
    EXPECT_EQ(all->pages, restPages + 6);
    EXPECT_FALSE(all->inUse());
    EXPECT_TRUE(all->dirty);
    EXPECT_EQ(I::listOf(heap, all), GCHeap::kNumFreeLists - 1);
    EXPECT_EQ(I::run(heap, b)->pages, 0u); // now an interior entry
}

TEST_F(PageHeapTest, AlignedRunsLeaveTheGapFree) {
    GCHeap* heap = makeHeap(256);
    for (uint32_t alignment : {2u, 16u, 64u}) {
        void* unaligned = heap->allocPages(1); // moves the next free start
        char* p = static_cast<char*>(heap->allocPages(3, GCHeap::kExpand, alignment));
        EXPECT_EQ((reinterpret_cast<uintptr_t>(p) / kPage) % alignment, 0u) << alignment;
        EXPECT_EQ(heap->pageCount(p), 3u);
        PageRun* before = I::run(heap, static_cast<char*>(unaligned) + kPage);
        if (static_cast<char*>(unaligned) + kPage != p) {
            EXPECT_FALSE(before->inUse());
        }
        heap->freePages(p);
        heap->freePages(unaligned);
    }
}

TEST_F(PageHeapTest, ZeroFlagZeroesDirtyPagesAndCleanRunsNeedNothing) {
    GCHeap* heap = makeHeap(256);
    char* p = static_cast<char*>(heap->allocPages(4));
    std::memset(p, 0xAB, 4 * kPage);
    heap->freePages(p);
    char* q = static_cast<char*>(heap->allocPages(4, GCHeap::kExpand | GCHeap::kZero));
    ASSERT_EQ(q, p);
    for (size_t i = 0; i < 4 * kPage; ++i) ASSERT_EQ(q[i], 0) << i;
}

TEST_F(PageHeapTest, PageCountAndHeapAddresses) {
    GCHeap* heap = makeHeap(256);
    char* p = static_cast<char*>(heap->allocPages(5));
    EXPECT_EQ(heap->pageCount(p), 5u);
    EXPECT_EQ(heap->pageCount(p + 3 * kPage), 5u);
    EXPECT_TRUE(heap->isHeapAddress(p + 100));
    int local = 0;
    EXPECT_FALSE(heap->isHeapAddress(&local));
    EXPECT_EQ(heap->pageCount(&local), GCHeap::kNoLimit);
    heap->freePages(p);
}

TEST_F(PageHeapTest, RequestOf256PagesOrMoreTakesItsOwnRegion) {
    GCHeap* heap = makeHeap(256);
    const uint32_t regions = heap->regionCount();
    const uint32_t tableLength = I::tableLength(heap);
    char* small = static_cast<char*>(heap->allocPages(255 - I::tablePages(heap) - 1 - 10));
    EXPECT_EQ(heap->regionCount(), regions);
    char* p = static_cast<char*>(heap->allocPages(300));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap->regionCount(), regions + 1);
    EXPECT_EQ(I::tableLength(heap), tableLength); // outside the page table
    EXPECT_EQ(heap->pageCount(p), 300u);
    EXPECT_EQ(heap->largePages(), 300u);
    p[0] = 1;
    p[300 * kPage - 1] = 1;
    char* aligned = static_cast<char*>(heap->allocPages(256, GCHeap::kExpand, 256));
    EXPECT_EQ((reinterpret_cast<uintptr_t>(aligned) / kPage) % 256, 0u);
    heap->freePages(p);
    heap->freePages(aligned);
    EXPECT_EQ(heap->regionCount(), regions);
    EXPECT_EQ(heap->largePages(), 0u);
    EXPECT_EQ(heap->pageCount(p), GCHeap::kNoLimit);
    heap->freePages(small);
}

TEST_F(PageHeapTest, GrowthCommitsTheReservedTailInPlace) {
    GCHeap* heap = makeHeap(256);
    HeapRegion* region = I::newest(heap);
    const uint32_t freeRun = 256 - I::tablePages(heap) - 1;
    void* all = heap->allocPages(freeRun);
    ASSERT_EQ(heap->freePages(), 1u); // only the sentinel
    void* more = heap->allocPages(40);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(heap->regionCount(), 1u);
    EXPECT_EQ(I::newest(heap), region);
    EXPECT_EQ(size_t(region->commitTop - region->base), (256 + 64) * kPage);
    // One stretch: the old sentinel was dropped.
    EXPECT_EQ(I::tableLength(heap), 256u + 64 + 1);
    EXPECT_EQ(heap->totalHeapPages(), 321u);
    EXPECT_EQ(I::region(heap, more), region);
    heap->freePages(more);
    heap->freePages(all);
}

// Builds a 512-page heap whose region is followed by 2 MB of address space
// this test holds reserved (the system places new mappings below old ones,
// so the test arranges a hole for the heap first). Null when the heap's
// region landed elsewhere.
char* heapBelowReservedRange(HeapTest* test, GCHeap*& heap) {
    char* hole = static_cast<char*>(platformReserve(nullptr, 1024 * kPage));
    if (!hole) return nullptr;
    platformRelease(hole, 512 * kPage);
    GCHeap::init(testConfig(512));
    heap = GCHeap::instance();
    (void)test;
    if (I::newest(heap)->base != hole || I::newest(heap)->reserveTop != hole + 512 * kPage) {
        platformRelease(hole + 512 * kPage, 512 * kPage);
        return nullptr;
    }
    return hole + 512 * kPage;
}

TEST_F(PageHeapTest, GrowthPastTheReservationContinuesTheStretchRightAfterIt) {
    GCHeap* heap = nullptr;
    char* after = heapBelowReservedRange(this, heap);
    if (!after) GTEST_SKIP() << "could not place the heap below a free range";
    platformRelease(after, 512 * kPage);
    HeapRegion* first = I::newest(heap);
    ASSERT_EQ(first->commitTop, first->reserveTop);

    const uint32_t lengthBefore = I::tableLength(heap);
    void* all = heap->allocPages(heap->freePages() - 1);
    void* more = heap->allocPages(100);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(heap->regionCount(), 2u);
    HeapRegion* second = I::newest(heap);
    EXPECT_EQ(second->base, first->reserveTop);
    EXPECT_EQ(size_t(second->reserveTop - second->base), 512 * kPage);
    EXPECT_EQ(size_t(second->commitTop - second->base), 128 * kPage);
    EXPECT_EQ(second->firstEntry, int32_t(lengthBefore - 1));
    EXPECT_EQ(I::tableLength(heap), lengthBefore + 128); // no second sentinel
    heap->freePages(more);
    heap->freePages(all);
}

TEST_F(PageHeapTest, GrowthWhereTheAddressesAfterAreTakenMakesANewStretch) {
    GCHeap* heap = nullptr;
    char* blocker = heapBelowReservedRange(this, heap);
    if (!blocker) GTEST_SKIP() << "could not place the heap below a reserved range";
    HeapRegion* first = I::newest(heap);
    const uint32_t lengthBefore = I::tableLength(heap);
    void* all = heap->allocPages(heap->freePages() - 1);
    LogCapture log;
    heap->config().verbose = true;
    void* more = heap->allocPages(100);
    heap->config().verbose = false;
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(heap->regionCount(), 2u);
    HeapRegion* second = I::newest(heap);
    EXPECT_NE(second->base, first->reserveTop);
    // The new pages (128, rounded up) are their own stretch with a sentinel.
    EXPECT_EQ(I::tableLength(heap), lengthBefore + 128 + 1);
    EXPECT_NE(log.text().find("non-contiguous"), std::string::npos);
    EXPECT_NE(log.text().find("heap expanded by 128 pages"), std::string::npos);
    heap->freePages(more);
    heap->freePages(all);
    platformRelease(blocker, 512 * kPage);
}

TEST_F(PageHeapTest, TableMovesWhenItOutgrowsItsPagesAndRunsSurvive) {
    GCHeap* heap = makeHeap(64);
    std::vector<char*> runs;
    PageRun* table = I::table(heap);
    // Grow in steps until the table has moved at least once.
    for (int i = 0; i < 40 && I::table(heap) == table; ++i) {
        char* p = static_cast<char*>(heap->allocPages(200));
        std::memset(p, i, kPage);
        runs.push_back(p);
    }
    ASSERT_NE(I::table(heap), table);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(heap->pageCount(runs[i]), 200u);
        EXPECT_EQ(runs[i][0], char(i));
    }
    for (char* p : runs) heap->freePages(p);
    // After everything is back, free pages are all the heap has beyond the
    // table and record pages.
    EXPECT_EQ(heap->allocatedPages(), I::tablePages(heap) + 1);
}

TEST_F(PageHeapTest, GrowthThatWouldPassTheHardLimitFails) {
    GCHeapConfig config = testConfig(256);
    config.hardLimitPages = 300;
    GCHeap* heap = makeHeap(config);
    const uint32_t regions = heap->regionCount();
    void* most = heap->allocPages(heap->freePages() - 2);
    EXPECT_EQ(heap->allocPages(40, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap->regionCount(), regions);
    EXPECT_EQ(heap->totalHeapPages(), 257u);
    heap->freePages(most);
}

TEST_F(PageHeapTest, BadFreeStopsTheProcess) {
    GCHeap* heap = makeHeap(256);
    char* p = static_cast<char*>(heap->allocPages(4));
    EXPECT_DEATH(
        {
            logToStderr();
            heap->freePages(p + kPage);
        },
        "Inconsistent heap state");
    heap->freePages(p);
    EXPECT_DEATH(
        {
            logToStderr();
            heap->freePages(p);
        },
        "Inconsistent heap state");
}

TEST_F(PageHeapTest, RegionMapShowsRunsCharacterByCharacter) {
    GCHeap* heap = makeHeap(256);
    void* p = heap->allocPages(10);
    LogCapture log;
    I::dumpRegions(heap);
    const std::string& text = log.text();
    const uint32_t used = I::tablePages(heap) + 1 + 10;
    std::regex form("Heap representation format: \nregion base address - commitTop/reserveTop\n"
                    "\\[0 == free, 1 == committed, - = uncommitted\\]\\*\n"
                    "0x[0-9a-f]+ -  0x[0-9a-f]+/0x[0-9a-f]+\n(1+)(0+)(-+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, form)) << text;
    EXPECT_EQ(m[1].length(), long(used));
    EXPECT_EQ(m[2].length(), long(256 - used));
    EXPECT_EQ(m[3].length(), 256);
    heap->freePages(p);
}

TEST_F(PageHeapTest, DestroyReportsWhatTheFixedAllocatorStillHeld) {
    GCHeap* heap = makeHeap(256);
    heap->fixedHeap().allocate(100);
    heap->fixedHeap().allocate(5000);
    EXPECT_EQ(GCHeap::destroy(), 104u + 8192u);
    EXPECT_EQ(GCHeap::instance(), nullptr);
}

} // namespace
} // namespace HXgc

namespace HXgc {
namespace {

TEST(HeapReport, MemoryLinesInKilobytesUpToOneMegabyteAndMegabytesAbove) {
    LogCapture log;
    GCHeap::printMemoryLine("[mem] x", 512 * 1024, 1024 * 1024);
    GCHeap::printMemoryLine("[mem] y", 2 * 1024 * 1024, 8 * 1024 * 1024);
    GCHeap::printMemoryLine("[mem] z", 1000, 0);
    EXPECT_EQ(log.text(), "[mem] x 128 (512K) 50%\n[mem] y 512 (2.0M) 25%\n[mem] z 0 (0K) 0%\n");
}

TEST_F(PageHeapTest, MemoryInfoReportsTheGrossStatistics) {
    GCHeap* heap = makeHeap(256);
    void* item = heap->fixedHeap().allocate(100);
    static const CollectorReporting reporting = {
        [](GC*) { heapLog("[mem] collector report\n"); },
        [](GC*) -> uint32_t { return 10; },
        [](GC*) -> size_t { return 20480; },
    };
    GCHeap::setCollectorReporting(&reporting);
    GC* collector = reinterpret_cast<GC*>(0x1234000);
    heap->addCollector(collector);
    LogCapture log;
    heap->dumpMemoryInfo();
    const std::string& text = log.text();
    EXPECT_NE(text.find("[mem] GC 0x1234000\n[mem] collector report\n[mem] ------- gross stats -----\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[mem]\t hxgc 257 (1.0M)"), std::string::npos) << text;
    EXPECT_NE(text.find("[mem]\t\t unmanaged 1 (4K)"), std::string::npos) << text;
    EXPECT_NE(text.find("[mem]\t\t managed 10 (40K)"), std::string::npos) << text;
    EXPECT_NE(text.find("[mem] \tmanaged overhead  5 (20K) 50%\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[mem] number of collectors 1\n[mem] -------- gross stats end -----\n"),
              std::string::npos)
        << text;
    heap->removeCollector(collector);
    GCHeap::setCollectorReporting(nullptr);
    heap->fixedHeap().release(item);
}

TEST_F(PageHeapTest, ThreadsAllocateAndFreeRunsConcurrently) {
    GCHeap* heap = makeHeap(256);
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::pair<char*, uint32_t>> live;
            uint32_t seed = t + 1;
            for (int i = 0; i < 2000; ++i) {
                seed = seed * 1103515245 + 12345;
                if (live.size() < 16 && (seed >> 16) % 3 != 0) {
                    uint32_t pages = 1 + (seed >> 8) % 12;
                    char* p =
                        static_cast<char*>(heap->allocPages(pages, GCHeap::kExpand, 1u << ((seed >> 4) % 3)));
                    p[0] = char(t);
                    p[pages * kPage - 1] = char(t);
                    live.emplace_back(p, pages);
                } else if (!live.empty()) {
                    auto [p, pages] = live.back();
                    live.pop_back();
                    if (p[0] != char(t) || p[pages * kPage - 1] != char(t) || heap->pageCount(p) != pages)
                        ++bad;
                    heap->freePages(p);
                }
                if (i % 500 == 0) heap->decommitFreePages();
            }
            for (auto [p, pages] : live) heap->freePages(p);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(heap->allocatedPages(), I::tablePages(heap) + 1);
}

TEST_F(PageHeapTest, CodePagesAreCountedAndProtected) {
    GCHeap* heap = makeHeap(256);
    const size_t bytes = 2 * heap->nativePageSize();
    char* code = static_cast<char*>(heap->allocCodePages(bytes));
    ASSERT_NE(code, nullptr);
    code[0] = 1;
    heap->protectCodePages(code, bytes, true);
    heap->protectCodePages(code, bytes, false);
    code[1] = 2;
    heap->freeCodePages(code, bytes);
    EXPECT_DEATH(heap->allocCodePages(100), "");
}

} // namespace
} // namespace HXgc
