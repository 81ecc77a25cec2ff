// The collection cycle: its statistics lines, telemetry spans, guards and
// the events the policy hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"

namespace HXgc {
namespace {

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct RecordingSink : Telemetry {
    RecordingSink() { setEnabled(true); }
    uint64_t clock() override { return ++ticks; }
    void recordSpan(const char* name, uint64_t, bool, bool) override { spans.push_back(name); }
    uint64_t ticks = 0;
    std::vector<std::string> spans;
};

class CollectStatsTest : public CollectorTest {
protected:
    GCHeapConfig heapConfig() override {
        GCHeapConfig config = testConfig(256);
        config.memoryStats = true;
        return config;
    }
    GCConfig collectorConfig() override {
        GCConfig config;
        config.mode = mode;
        config.lowerLimitPages = 100000;
        return config;
    }
    uint32_t mode = kGCModeNonIncremental;
    std::vector<int> finalized = std::vector<int>(4, 0);
};

TEST_F(CollectStatsTest, NonIncrementalCollectionLogsTheSweepEachWithAMemoryReport) {
    for (int i = 0; i < 50; ++i) gc->allocate(3000, 0); // dead large objects of one page
    LogCapture log;
    gc->collect(false, true);
    const std::string& text = LogCapture::text();
    EXPECT_EQ(countOf(text, "[mem] mark("), 0u);
    EXPECT_EQ(countOf(text, "[mem] sweep-start\n"), 1u);
    EXPECT_EQ(countOf(text, "[mem] sweep(1) reclaimed 50 whole pages (200 kb) in "), 1u) << text;
    // Each statistics line is followed by the heap's report, which holds
    // this collector's part.
    EXPECT_EQ(countOf(text, "[mem] \tsweeps "), 2u);
    EXPECT_EQ(countOf(text, "[mem] \tmark increments 0\n"), 2u);
    EXPECT_EQ(countOf(text, "Overhead "), 2u);
}

class IncrementalStatsTest : public CollectStatsTest {
protected:
    void SetUp() override {
        mode = kGCModeIncremental;
        CollectStatsTest::SetUp();
    }
};

TEST_F(IncrementalStatsTest, EveryNonEmptyIncrementWritesAMarkLine) {
    graph::Graph g(gc, 11);
    g.build(200);
    LogCapture log;
    gc->startIncrementalMark(); // roots and the first increment
    while (!gc->markStack.isEmpty()) gc->incrementalMark();
    uint64_t increments = gc->policy.incrementCount;
    gc->incrementalMark(); // empty: no line
    gc->finishIncrementalMark(false, true);
    const std::string& text = LogCapture::text();
    EXPECT_EQ(countOf(text, "[mem] mark("), increments);
    EXPECT_EQ(countOf(text, "[mem] mark(1) "), 1u);
    EXPECT_EQ(countOf(text, "[mem] sweep("), 1u);
}

TEST_F(CollectStatsTest, SpansFrameTheCollectionPhases) {
    RecordingSink sink;
    gc->telemetry = &sink;
    gc->collect(false, true);
    gc->telemetry = nullptr;
    std::vector<std::string> expected = {".gc.Sweep", ".gc.Mark", ".gc.Sweep", ".gc.Sweep", ".gc.Collect"};
    EXPECT_EQ(sink.spans, expected);
    EXPECT_EQ(sink.depth(), 0);
}

TEST_F(CollectStatsTest, SkippedCollectionsKeepTheRequestAndFullOnesServeIt) {
    gc->policy.fullCollectionRequested = true;
    gc->collectionOff = 1;
    gc->collect(true, true);
    EXPECT_TRUE(gc->policy.fullCollectionRequested);
    gc->collectionOff = 0;
    gc->nesting = 1;
    gc->collect(true, true);
    EXPECT_TRUE(gc->policy.fullCollectionRequested);
    gc->nesting = 0;
    uint32_t before = gc->collectionsCompleted;
    gc->collect(true, true);
    EXPECT_FALSE(gc->policy.fullCollectionRequested);
    EXPECT_EQ(gc->collectionsCompleted, before + 1);
    EXPECT_EQ(gc->policy.startWorkCount, 1u);
    EXPECT_EQ(gc->policy.finalMarkCount, 1u);
    EXPECT_EQ(gc->policy.sweepCount, 1u);
    EXPECT_EQ(gc->policy.incrementCount, 0u); // non-incremental: no increments
}

TEST_F(CollectStatsTest, EagerSweepLeavesNoBlockWaiting) {
    heap->config().eagerSweep = true;
    std::vector<void*> kept;
    for (int i = 0; i < 400; ++i) {
        void* p = gc->allocate(48, GC::kContainsPointers);
        if (i % 3 == 0) kept.push_back(p);
    }
    GCRoot root(gc, kept.data(), uint32_t(kept.size() * sizeof(void*)));
    gc->startIncrementalMark();
    gc->finishIncrementalMark(false, true);
    for (int f = 0; f < GC::kNumFamilies; ++f)
        for (int i = 0; i < GC::kNumSizeClasses; ++i) EXPECT_EQ(gc->sets[f][i]->needsSweep, nullptr);
    heap->config().eagerSweep = false;
}

} // namespace
} // namespace HXgc

namespace HXgc {
namespace {

// The policy sizes its steps and its load factor by the time collection
// takes: the test holds that clock, so that how busy the machine is does
// not change the run. Each reading of the collector's is a mark piece
// later (about 100 objects), each allocation of the loop a little later.
constexpr uint64_t kTicksPerReading = 5000; // ns
constexpr uint64_t kTicksPerAllocation = 20;
uint64_t steadyTicks = 0;
uint64_t steadyClock() {
    return steadyTicks += kTicksPerReading;
}

class SteadyStateTest : public CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        steadyTicks = 0;
        gc->policy.setClock(steadyClock, 1000000000);
    }
};

// Allocation alone drives the incremental collector: 64 MB of short-lived
// objects with a small live set never need more than a few megabytes.
TEST_F(SteadyStateTest, AllocationDrivenIncrementalCollectionKeepsTheHeapSmall) {
    std::vector<void*> ring(1000, nullptr);
    GCRoot root(gc, ring.data(), uint32_t(ring.size() * sizeof(void*)));
    void* last = nullptr;
    for (uint32_t i = 0; i < 1000000; ++i) {
        auto* p = static_cast<void**>(gc->allocate(64, GC::kContainsPointers | GC::kZero));
        p[0] = i % 8 ? last : nullptr; // chains of at most eight
        last = p;
        ring[i % ring.size()] = p;
        steadyTicks += kTicksPerAllocation;
    }
    EXPECT_GT(gc->collectionsCompleted, 10u);
    EXPECT_GT(gc->policy.incrementCount, gc->collectionsCompleted);
    EXPECT_LT(gc->policy.blocksOwnedMax(), 4096u); // 16 MB
    for (void* p : ring) ASSERT_NE(GCBlockHeader::of(p)->markByte(p) & kStateMask, kFree);
}

} // namespace
} // namespace HXgc

namespace HXgc {
namespace {

struct FrameRecorder : GCCoreHooks {
    void* enterPseudoFrame(const char* name) override {
        names.push_back(name);
        ++depth;
        return this;
    }
    void leavePseudoFrame(void* token) override {
        EXPECT_EQ(token, this);
        --depth;
    }
    std::vector<std::string> names;
    int depth = 0;
};

TEST_F(IncrementalStatsTest, PhasesArePseudoFramesOfTheCore) {
    FrameRecorder core;
    gc->core = &core;
    graph::Graph g(gc, 5);
    g.build(100);
    gc->startIncrementalMark();
    gc->incrementalMark();
    gc->finishIncrementalMark(false, true);
    gc->core = nullptr;
    EXPECT_EQ(core.depth, 0);
    std::vector<std::string> expected = {"[mark]", "[mark]", "[sweep]"};
    EXPECT_EQ(core.names, expected);
}

} // namespace
} // namespace HXgc
