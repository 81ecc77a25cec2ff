#include <gtest/gtest.h>

#include <vector>

#include "gc/tests/CollectorTestSupport.h"

namespace HXgc {
namespace {

class LifecycleTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        heap = makeHeap(testConfig(256));
        frame.emplace();
    }
    void TearDown() override {
        frame.reset();
        HeapTest::TearDown();
    }
    GCHeap* heap = nullptr;
    std::optional<HeapEnterFrame> frame;
};

TEST_F(LifecycleTest, DestroyingACollectorGivesBackEveryPageItTook) {
    // The heap's own page table grows with the heap; count the rest.
    auto handedOut = [&] { return heap->allocatedPages() - GCHeapInspector::tablePages(heap); };
    const uint32_t before = handedOut();
    // No collection: the objects are kept only in unscanned memory.
    GCConfig off;
    off.mode = kGCModeOff;
    GC* gc = new GC(heap, off);
    {
        GCAutoEnter in(gc);
        std::vector<void*> keep;
        for (uint32_t size = 0; size <= 3000; size += 7)
            keep.push_back(gc->allocate(size, size & 0x1F & ~0x0C));
        for (int i = 0; i < 40; ++i) keep.push_back(gc->allocate(100000 + i * 4096, 2));
        for (size_t i = 0; i < keep.size(); i += 3) gc->free(keep[i]);
        GC::TempStackCookie cookie;
        gc->pushTempStack(20000, cookie);
        EXPECT_GT(handedOut(), before + 40);
    }
    delete gc;
    EXPECT_EQ(handedOut(), before);
    EXPECT_EQ(GC::current(), nullptr);
}

TEST_F(LifecycleTest, RootsOutliveTheirCollectorAsPlainObjects) {
    GC* gc = new GC(heap);
    char area[64] = {};
    auto* root = new GCRoot(gc, area, sizeof(area));
    GCRoot unregistered(nullptr, area, 8);
    EXPECT_EQ(root->collector(), gc);
    EXPECT_EQ(unregistered.collector(), nullptr);
    delete gc;
    EXPECT_EQ(root->collector(), nullptr);
    EXPECT_EQ(root->start(), nullptr);
    EXPECT_EQ(root->size(), 0u);
    delete root; // touches no collector
}

TEST_F(LifecycleTest, ModesSetTheCollectorsFlags) {
    struct Case {
        uint32_t mode;
        uint8_t deferredRC;
        bool greedy, off, incremental, rc;
    } cases[] = {
        {kGCModeOff, 1, false, true, false, false},
        {kGCModeGreedy, 1, true, false, false, true},
        {kGCModeIncremental, 1, false, false, true, true},
        {kGCModeIncremental, 0, false, false, true, false},
        {kGCModeNonIncremental, 1, false, false, false, true},
        {17, 1, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GCConfig config;
        config.mode = c.mode;
        config.deferredRC = c.deferredRC;
        GC* gc = new GC(heap, config);
        EXPECT_EQ(bool(gc->greedy), c.greedy);
        EXPECT_EQ(bool(gc->collectionOff), c.off);
        EXPECT_EQ(bool(gc->incremental), c.incremental);
        EXPECT_EQ(bool(gc->deferredRCOn), c.rc);
        delete gc;
    }
}

TEST_F(LifecycleTest, GreedyModeRunsCollectionWorkOnEveryAllocationAndKeepsNoQuickList) {
    GCConfig config;
    config.mode = kGCModeGreedy;
    GC* gc = new GC(heap, config);
    {
        GCAutoEnter in(gc);
        // Construction allocated the shared null weak reference, which ran
        // a collection, which set the budget again.
        EXPECT_EQ(gc->policy.budgetRemaining, CollectionPolicy::kGreedyBudget);
        uint32_t before = gc->collectionWorkRequests();
        GCAlloc* a = gc->allocatorFor(40, 0);
        void* p = gc->allocate(40, 0);
        void* q = gc->allocate(40, 0);
        EXPECT_EQ(gc->collectionWorkRequests(), before + 2);
        EXPECT_EQ(a->quickList, nullptr);
        EXPECT_LT(static_cast<char*>(p), static_cast<char*>(q)); // both from the block's own list
        gc->free(p);
        gc->free(q);
    }
    delete gc;

    // With collection off, running out of budget asks for nothing.
    config.mode = kGCModeOff;
    config.lowerLimitPages = 1;
    gc = new GC(heap, config);
    {
        GCAutoEnter in(gc);
        for (int i = 0; i < 100; ++i) gc->allocate(100, 0);
        EXPECT_LT(gc->policy.budgetRemaining, 0);
        EXPECT_EQ(gc->collectionWorkRequests(), 0u);
    }
    delete gc;
}

TEST_F(LifecycleTest, RunningOutOfBudgetAsksForCollectionWork) {
    GCConfig config;
    config.mode = kGCModeNonIncremental;
    config.lowerLimitPages = 1; // 4,096 bytes before the first collection
    GC* gc = new GC(heap, config);
    {
        GCAutoEnter in(gc);
        uint32_t before = gc->collectionWorkRequests();
        void* p = gc->allocate(2048, 0); // a large object: 4096 - header bytes
        EXPECT_EQ(gc->collectionWorkRequests(), before);
        void* q = gc->allocate(128, 0);
        EXPECT_EQ(gc->collectionWorkRequests(), before + 1);
        // The collection set a new budget; frees give their bytes back.
        const int32_t budget = gc->policy.budgetRemaining;
        const int32_t usable = int32_t(GCBlockHeader::of(p)->size);
        gc->free(q);
        EXPECT_EQ(gc->policy.budgetRemaining, budget + 128);
        gc->free(p);
        EXPECT_EQ(gc->policy.budgetRemaining, budget + 128 + usable);
    }
    delete gc;
}

struct PendingSampler : GCSampler {
    void takeDueSamples() override {
        ++taken;
        samplePending = 0;
    }
    int taken = 0;
};

TEST_F(LifecycleTest, AllocationTakesDueSamplesFirst) {
    GC* gc = new GC(heap);
    PendingSampler sampler;
    {
        GCAutoEnter in(gc);
        gc->sampler = &sampler;
        gc->allocate(16, 0);
        EXPECT_EQ(sampler.taken, 0);
        sampler.samplePending = 1;
        gc->allocate(16, 0);
        gc->allocate(5000, 0);
        EXPECT_EQ(sampler.taken, 1);
        gc->sampler = nullptr;
    }
    delete gc;
}

} // namespace
} // namespace HXgc
