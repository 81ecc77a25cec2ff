// The collection policy's numbers, with a clock the test moves by hand.
#include <gtest/gtest.h>

#include "gc/CollectionPolicy.h"
#include "gc/tests/CollectorTestSupport.h"

namespace HXgc {
namespace {

uint64_t manualTicks = 0;
uint64_t manualClock() {
    return manualTicks;
}
constexpr uint64_t kTicksPerSecond = 1000000;

class PolicyTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        heap = makeHeap(testConfig(64));
        manualTicks = 1000;
    }
    // A policy without a collector: the live heap is its external bytes.
    CollectionPolicy make(uint32_t mode = kGCModeIncremental, uint32_t lowerLimit = 256) {
        GCConfig config;
        config.mode = mode;
        config.lowerLimitPages = lowerLimit;
        CollectionPolicy policy(nullptr, heap, config);
        policy.setClock(manualClock, kTicksPerSecond);
        return policy;
    }
    GCHeap* heap = nullptr;
};

TEST_F(PolicyTest, FirstStepOfTheDefaultIncrementalCollector) {
    CollectionPolicy p = make();
    EXPECT_EQ(p.stepGranted, 629145);
    EXPECT_EQ(p.budgetRemaining, 629145);
    EXPECT_DOUBLE_EQ(p.cycleRemaining, 419431.0);
    EXPECT_DOUBLE_EQ(p.stepShare, 0.6);
    CollectionPolicy n = make(kGCModeNonIncremental);
    EXPECT_EQ(n.budgetRemaining, 1048576);
    EXPECT_EQ(n.stepGranted, 0);
    CollectionPolicy g = make(kGCModeGreedy);
    EXPECT_EQ(g.budgetRemaining, CollectionPolicy::kGreedyBudget);
}

TEST_F(PolicyTest, CycleBudgetFromTheLiveHeapAndItsLoadBand) {
    struct Case {
        double liveMiB;
        double load;
    } cases[] = {
        {8, 2.5}, // (2.5 + 2.5) / 2
        {10.0 - 1.0 / 1048576, 2.5},
        {10, 2.25}, // exactly 10 MiB is in the second band: (2.5 + 2.0) / 2
        {400, (2.5 + 1.125) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.liveMiB);
        CollectionPolicy p = make(kGCModeNonIncremental, 768);
        p.externalBytes = uint32_t(c.liveMiB * 1048576);
        p.adjustForNextCycle(false);
        EXPECT_DOUBLE_EQ(p.load, c.load);
        EXPECT_DOUBLE_EQ(p.cycleBudget, (c.load - 1) * double(p.externalBytes));
        // 3 MiB − H is negative: the floor does not apply.
        EXPECT_EQ(p.budgetRemaining, int32_t(p.cycleBudget));
        EXPECT_DOUBLE_EQ(p.heapBasis, double(p.externalBytes));
    }
    // A small heap gets the floor: lower limit minus the live bytes.
    CollectionPolicy p = make(kGCModeNonIncremental, 768);
    p.externalBytes = 1048576;
    p.adjustForNextCycle(false);
    EXPECT_EQ(p.budgetRemaining, 768 * 4096 - 1048576);
}

TEST_F(PolicyTest, SlowCollectionsRaiseTheLoadByAtMostOneUpToTheCeiling) {
    CollectionPolicy p = make(kGCModeNonIncremental);
    p.externalBytes = 8 * 1048576;
    p.lastCycleTicks = 100;
    p.cycleGcTicks = 60; // more than a quarter
    p.adjustForNextCycle(false);
    EXPECT_DOUBLE_EQ(p.load, 1.15 * 2.5);
    p.load = 1.2;
    p.adjustForNextCycle(false);
    EXPECT_DOUBLE_EQ(p.load, 1.2 + 0.2 * 1); // (L − 1) × q with q = 1
    p.load = 1.5;
    p.lastCycleTicks = 10;
    p.cycleGcTicks = 35; // q = 4: (L − 1) × 4 = 2 is capped at 1
    p.adjustForNextCycle(false);
    EXPECT_DOUBLE_EQ(p.load, 2.5);
}

TEST_F(PolicyTest, KeepBasisNeverLowersTheHeapBasis) {
    CollectionPolicy p = make(kGCModeNonIncremental);
    p.externalBytes = 20 * 1048576;
    p.adjustForNextCycle(false);
    p.externalBytes = 5 * 1048576;
    p.adjustForNextCycle(true);
    EXPECT_DOUBLE_EQ(p.heapBasis, 20.0 * 1048576);
    p.adjustForNextCycle(false);
    EXPECT_DOUBLE_EQ(p.heapBasis, 5.0 * 1048576);
}

TEST_F(PolicyTest, MarkRateStartsAtItsFloorAndSizesTheNextStep) {
    CollectionPolicy p = make();
    p.signal(CollectionPolicy::kCollectionStart);
    manualTicks += 2000;
    p.bytesMarked[0] = 50 * 1048576;
    p.signal(CollectionPolicy::kStartWorkEnd);
    EXPECT_DOUBLE_EQ(p.markRate, CollectionPolicy::kMinMarkRate); // no earlier cycle marked anything
    EXPECT_EQ(p.startWorkCount, 1u);
    EXPECT_EQ(p.startWorkTotal, 2000u);

    p.signal(CollectionPolicy::kIncrementStart);
    manualTicks += 5000;
    p.signal(CollectionPolicy::kIncrementEnd);
    // b = 0.005 × rate × (1 − stepShare) × (L − 1) / L
    int32_t expected = int32_t(0.005 * CollectionPolicy::kMinMarkRate * 0.4 * 1.5 / 2.5);
    EXPECT_EQ(p.stepGranted, expected);
    EXPECT_EQ(p.budgetRemaining, expected);
    EXPECT_EQ(p.incrementMax, 5000u);
    EXPECT_EQ(p.currentEvent, 0u);

    // The next cycle measures 50 MiB over 7 ms of marking: far above the floor.
    p.signal(CollectionPolicy::kSweepStart);
    p.signal(CollectionPolicy::kSweepEnd);
    p.signal(CollectionPolicy::kCollectionStart);
    p.signal(CollectionPolicy::kStartWorkEnd);
    EXPECT_DOUBLE_EQ(p.markRate, 50.0 * 1048576 / 0.007);
}

TEST_F(PolicyTest, AnExceededStepComesOutOfTheCycleAndLengthensTheSlice) {
    CollectionPolicy p = make();
    EXPECT_EQ(p.markSliceMillis(), 0u);
    p.budgetRemaining = 0;
    EXPECT_EQ(p.markSliceMillis(), 5u);
    p.budgetRemaining = -p.stepGranted;
    EXPECT_EQ(p.markSliceMillis(), 10u);
    double before = p.cycleRemaining;
    p.signal(CollectionPolicy::kIncrementStart);
    p.signal(CollectionPolicy::kIncrementEnd);
    EXPECT_DOUBLE_EQ(p.cycleRemaining, before - 629145 - p.stepGranted);
}

TEST_F(PolicyTest, FractionOfTheCycleUsedIsClamped) {
    CollectionPolicy p = make(kGCModeNonIncremental);
    EXPECT_DOUBLE_EQ(p.fractionOfCycleUsed(), 0.0);
    p.budgetRemaining = 1048576 / 4;
    EXPECT_DOUBLE_EQ(p.fractionOfCycleUsed(), 0.75);
    p.budgetRemaining = -5;
    p.cycleRemaining = -1000;
    EXPECT_DOUBLE_EQ(p.fractionOfCycleUsed(), 1.0);
}

TEST_F(PolicyTest, ReapFiguresResetAtTheFirstStartAfterACollection) {
    CollectionPolicy p = make();
    p.signal(CollectionPolicy::kReapStart);
    manualTicks += 30;
    p.signal(CollectionPolicy::kReapEnd);
    EXPECT_EQ(p.cycleReapTicks, 30u);
    EXPECT_EQ(p.cycleGcTicks, 0u); // reaping is not collection time
    p.signal(CollectionPolicy::kCollectionStart);
    p.signal(CollectionPolicy::kStartWorkEnd);
    p.signal(CollectionPolicy::kSweepStart);
    p.signal(CollectionPolicy::kSweepEnd);
    EXPECT_TRUE(p.cycleFinished);
    p.signal(CollectionPolicy::kReapStart);
    p.signal(CollectionPolicy::kReapEnd);
    EXPECT_EQ(p.cycleReapTicks, 0u);
    EXPECT_EQ(p.reapCount, 2u);
    EXPECT_EQ(p.reapMax, 30u);
}

// ---- With a collector

class PolicyCollectorTest : public CollectorTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.mode = kGCModeNonIncremental;
        return config;
    }
};

TEST_F(PolicyCollectorTest, ExternalChargesDriveCollectionWorkButFreesNever) {
    uint32_t before = gc->collectionWorkRequests();
    int32_t budget = gc->policy.budgetRemaining;
    gc->accountExternalAlloc(uint32_t(budget) + 1, 0);
    EXPECT_EQ(gc->collectionWorkRequests(), before + 1);
    EXPECT_EQ(gc->externalBytes[0], budget + 1);
    EXPECT_EQ(gc->policy.externalBytes, uint32_t(budget) + 1);
    // The collection counted the charge as live heap.
    EXPECT_GE(gc->policy.heapBasis, double(budget + 1));
    gc->accountExternalFree(uint32_t(budget) + 1, 0);
    EXPECT_EQ(gc->collectionWorkRequests(), before + 1);
    EXPECT_EQ(gc->externalBytes[0], 0);
    gc->accountExternalAlloc(100, 5); // another kind: budget only
    EXPECT_EQ(gc->externalBytes[1], 0);
    EXPECT_EQ(gc->policy.externalBytes, 100u);
}

TEST_F(PolicyCollectorTest, PauseCollectsOnlyPastTheClampedImminence) {
    uint32_t before = gc->collectionsCompleted;
    gc->pauseIfCollectionImminent(0.0); // nothing of the cycle used yet
    EXPECT_EQ(gc->collectionsCompleted, before);
    gc->policy.budgetRemaining = int32_t(gc->policy.cycleBudget * 0.5);
    gc->pauseIfCollectionImminent(0.9);
    EXPECT_EQ(gc->collectionsCompleted, before);
    gc->pauseIfCollectionImminent(0.1); // acts as 0.25
    EXPECT_EQ(gc->collectionsCompleted, before + 1);
    EXPECT_EQ(gc->policy.sweepCount, 1u);
}

} // namespace
} // namespace HXgc
