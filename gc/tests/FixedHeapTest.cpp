#include "gc/FixedHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "gc/GCHeap.h"
#include "gc/tests/HeapTestSupport.h"

namespace HXgc {
namespace {

class FixedHeapTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        heap_ = makeHeap(256);
        fixed_ = &heap_->fixedHeap();
    }
    // The class an item was served from, by its block.
    int classOf(void* item) {
        FixedAlloc* owner = FixedBlock::of(item)->owner;
        for (int i = 0; i < FixedHeap::kNumClasses; ++i)
            if (&fixed_->sizeClass(i) == owner) return i;
        return -1;
    }
    GCHeap* heap_ = nullptr;
    FixedHeap* fixed_ = nullptr;
};

TEST_F(FixedHeapTest, ClassChoiceAtTheBoundaries) {
    struct Case {
        size_t size;
        int cls;
    } cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {129, 17}, {1017, 39}, {2032, 40}};
    for (const Case& c : cases) {
        void* p = fixed_->allocate(c.size);
        EXPECT_EQ(classOf(p), c.cls) << c.size << " bytes";
        fixed_->release(p);
    }
    void* big = fixed_->allocate(2033);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 4096, 0u); // whole pages
    EXPECT_EQ(fixed_->largeSize(big), 4096u);
    fixed_->release(big);
}

TEST_F(FixedHeapTest, EverySizeTakesTheSmallestClassThatHoldsIt) {
    for (size_t size = 1; size <= FixedHeap::kLargestItem; ++size) {
        int c = FixedHeap::classFor(size);
        ASSERT_GE(FixedHeap::kClassSizes[c], size) << size;
        if (c > 0) {
            ASSERT_LT(FixedHeap::kClassSizes[c - 1], size) << size;
        }
    }
}

TEST_F(FixedHeapTest, ItemsAreDistinctAlignedAndZeroedOnRequest) {
    std::vector<char*> items;
    for (int i = 0; i < 300; ++i) {
        char* p = static_cast<char*>(fixed_->allocate(24, kFixedZero));
        for (int b = 0; b < 24; ++b) ASSERT_EQ(p[b], 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, 0x5A, 24);
        items.push_back(p);
    }
    std::sort(items.begin(), items.end());
    for (size_t i = 1; i < items.size(); ++i) EXPECT_GE(items[i] - items[i - 1], 24);
    for (char* p : items) fixed_->release(p);
}

TEST_F(FixedHeapTest, BlocksAreAddedWhenFullAndReturnedWhenEmpty) {
    LockedFixedAlloc& c = fixed_->sizeClass(FixedHeap::classFor(32));
    const uint32_t perBlock = c.itemsPerBlock();
    EXPECT_EQ(perBlock, FixedAlloc::kItemArea / 32);
    const uint32_t pagesBefore = heap_->allocatedPages();
    std::vector<void*> items;
    for (uint32_t i = 0; i < perBlock; ++i) items.push_back(fixed_->allocate(32));
    EXPECT_EQ(c.blockCount(), 1u);
    EXPECT_EQ(c.firstWithFree(), nullptr); // full
    items.push_back(fixed_->allocate(32));
    EXPECT_EQ(c.blockCount(), 2u);
    EXPECT_EQ(heap_->allocatedPages(), pagesBefore + 2);

    // A free into the full first block puts it at the head of the list.
    FixedBlock* first = FixedBlock::of(items[0]);
    fixed_->release(items[5]);
    EXPECT_EQ(c.firstWithFree(), first);
    void* reused = fixed_->allocate(32);
    EXPECT_EQ(reused, items[5]);

    // Emptying the second block gives its page back at once.
    fixed_->release(items.back());
    items.pop_back();
    EXPECT_EQ(c.blockCount(), 1u);
    EXPECT_EQ(heap_->allocatedPages(), pagesBefore + 1);
    for (void* p : items) fixed_->release(p);
    EXPECT_EQ(c.blockCount(), 0u);
    EXPECT_EQ(heap_->allocatedPages(), pagesBefore);
}

TEST_F(FixedHeapTest, FindAllocationAndUsage) {
    char* small = static_cast<char*>(fixed_->allocate(100));
    char* large = static_cast<char*>(fixed_->allocate(5000));
    void* start = nullptr;
    size_t size = 0;
    ASSERT_TRUE(fixed_->findAllocation(large + 4500, &start, &size));
    EXPECT_EQ(start, large);
    EXPECT_EQ(size, 8192u);
    ASSERT_TRUE(fixed_->findAllocation(small + 50, &start, &size));
    EXPECT_EQ(start, small);
    EXPECT_EQ(size, 104u);
    EXPECT_EQ(fixed_->findStart(small + 103), small);
    int local;
    EXPECT_FALSE(fixed_->findAllocation(&local, &start, &size));

    // The root cache answers for an object that is not built yet.
    fixed_->setRootCache(small, 60);
    ASSERT_TRUE(fixed_->findAllocation(small + 10, &start, &size));
    EXPECT_EQ(size, 60u);

    size_t requested = 1, allocated = 0;
    fixed_->usage(&requested, &allocated);
    EXPECT_EQ(requested, 0u);
    EXPECT_EQ(allocated, 104u + 8192u);
    EXPECT_EQ(fixed_->totalPages(), 1u + 2u);
    fixed_->release(small);
    fixed_->release(large);
    EXPECT_FALSE(fixed_->findAllocation(small + 10, &start, &size)); // cache cleared with it
    fixed_->usage(&requested, &allocated);
    EXPECT_EQ(allocated, 0u);
}

TEST_F(FixedHeapTest, MayFailRequestReturnsNullWhenTheHeapCannotGrow) {
    heap_->config().hardLimitPages = heap_->totalHeapPages();
    void* all = heap_->allocPages(heap_->freePages() - 1);
    LockedFixedAlloc& c = fixed_->sizeClass(10);
    EXPECT_EQ(fixed_->allocate(80, kFixedCanFail), nullptr);
    EXPECT_EQ(c.blockCount(), 0u);
    EXPECT_EQ(fixed_->allocate(10000, kFixedCanFail), nullptr);
    heap_->freePages(all);
}

TEST_F(FixedHeapTest, ArrayWhoseSizeOverflowsIsTooLarge) {
    EXPECT_DEATH(
        {
            logToStderr();
            fixed_->allocateArray(65536, 65536);
        },
        "Implementation limit exceeded: attempting to allocate too-large object");
    void* fine = fixed_->allocateArray(100, 10);
    EXPECT_EQ(classOf(fine), FixedHeap::classFor(1000));
    fixed_->release(fine);
}

TEST_F(FixedHeapTest, StandaloneUnlockedClass) {
    FixedAlloc own(48, heap_);
    std::vector<void*> items;
    for (int i = 0; i < 200; ++i) items.push_back(own.allocItem(48));
    EXPECT_EQ(own.blockCount(), (200 + own.itemsPerBlock() - 1) / own.itemsPerBlock());
    EXPECT_TRUE(own.owns(items[7]));
    EXPECT_EQ(own.itemStart(static_cast<char*>(items[7]) + 47), items[7]);
    EXPECT_TRUE(own.isInUse(FixedBlock::of(items[7]), items[7]));
    own.freeItem(items[7]);
    EXPECT_TRUE(own.onFreeChain(FixedBlock::of(items[7]), items[7]));
    EXPECT_FALSE(own.isInUse(FixedBlock::of(items[7]), items[7]));
    EXPECT_EQ(own.usage(), 199u * 48);
    // Freed through the process-wide entry point, it still goes to its class.
    fixedHeapRelease(items[8]);
    EXPECT_EQ(own.usage(), 198u * 48);
    own.destroy();
    EXPECT_EQ(own.blockCount(), 0u);
}

class SamplerRecorder : public IMemorySampler {
public:
    void recordAllocation(const void*, size_t size) override {
        ++allocations;
        lastSize = size;
    }
    void recordDeallocation(const void*, size_t) override { ++frees; }
    int allocations = 0, frees = 0;
    size_t lastSize = 0;
};

SamplerRecorder* theSampler;

TEST_F(FixedHeapTest, SamplerHearsEachAllocationAndFreeOnce) {
    SamplerRecorder sampler;
    theSampler = &sampler;
    GCHeap::setSamplerLookup([](GC*) -> IMemorySampler* { return theSampler; });
    heap_->setHooksEnabled(true);
    HeapEnterFrame frame;
    frame.gc = reinterpret_cast<GC*>(0x1000);
    void* p = fixed_->allocate(20);
    EXPECT_EQ(sampler.lastSize, 24u);
    void* q = fixed_->allocate(5000);
    EXPECT_EQ(sampler.lastSize, 8192u);
    fixed_->release(p);
    fixed_->release(q);
    EXPECT_EQ(sampler.allocations, 2);
    EXPECT_EQ(sampler.frees, 2);
    heap_->setHooksEnabled(false);
    void* r = fixed_->allocate(20);
    fixed_->release(r);
    EXPECT_EQ(sampler.allocations, 2);
    GCHeap::setSamplerLookup(nullptr);
}

TEST_F(FixedHeapTest, ManyThreadsAllocateAndFreeConcurrently) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 4000;
    std::atomic<int> corrupted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int i = 0; i < kRounds; ++i) {
                if (live.size() < 64 && (live.empty() || random() % 3 != 0)) {
                    size_t size = 1 + random() % (random() % 8 == 0 ? 6000 : 300);
                    auto* p = static_cast<unsigned char*>(fixedHeapAllocate(size));
                    std::memset(p, (t * 31 + int(size)) & 0xFF, size);
                    live.emplace_back(p, size);
                } else {
                    size_t k = random() % live.size();
                    auto [p, size] = live[k];
                    for (size_t b = 0; b < size; ++b)
                        if (p[b] != ((t * 31 + int(size)) & 0xFF)) {
                            ++corrupted;
                            break;
                        }
                    fixedHeapRelease(p);
                    live[k] = live.back();
                    live.pop_back();
                }
            }
            for (auto& [p, size] : live) fixedHeapRelease(p);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(corrupted.load(), 0);
    size_t requested, allocated;
    fixed_->usage(&requested, &allocated);
    EXPECT_EQ(allocated, 0u);
    EXPECT_EQ(fixed_->totalPages(), 0u);
}

} // namespace
} // namespace HXgc
