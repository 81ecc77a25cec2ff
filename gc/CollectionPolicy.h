// The allocation budget that decides when collection work runs, and the
// figures it is computed from. Every allocation lowers budgetRemaining;
// when it drops below zero the allocator calls GC::collectionWork. At the
// end of each collection the policy computes the next cycle budget from the
// live heap and a load factor that adapts to how much time collection
// takes; in incremental mode it hands the cycle budget out in steps sized to
// the measured marking speed. It also keeps the timing statistics of every
// phase, the pages the collector owns and the memory charged from outside.
//
// Times are ticks of the policy's clock (the platform tick clock unless a
// test installs another with setClock).
#pragma once

#include <cstdint>

#include "gc/GCConfig.h"

namespace HXgc {

class GC;
class GCHeap;

class CollectionPolicy {
public:
    // Greedy mode keeps the budget here after every computation, so that
    // every allocation runs collection work.
    static constexpr int32_t kGreedyBudget = int32_t(0xC0000001u);
    static constexpr double kMinMarkRate = 10485760.0;

    enum Event : int32_t {
        kCollectionStart = 1,
        kStartWorkEnd = 2,
        kIncrementStart = 3,
        kIncrementEnd = 4,
        kFinalMarkStart = 5,
        kFinalMarkEnd = 6,
        kSweepStart = 7,
        kSweepEnd = 8,
        kSweepEndKeepBasis = 9,
        kReapStart = 10,
        kReapEnd = 11,
    };
    // Kinds of the mark statistics.
    enum MarkKind { kMarkedExact = 0, kMarkedConservative = 1, kMarkedPlain = 2 };

    using Clock = uint64_t (*)();

    CollectionPolicy(GC* gc, GCHeap* heap, const GCConfig& config);

    void signal(int32_t event);
    void adjustForNextCycle(bool keepBasis);
    uint32_t markSliceMillis() const;
    bool cycleBudgetExhausted() const { return cycleRemaining <= 0; }
    double fractionOfCycleUsed() const;
    void setLowerLimit(uint32_t pages) { lowerLimitPages = pages; }
    void blocksAllocated(uint32_t n) {
        blocksOwned_ += n;
        if (blocksOwned_ > blocksOwnedMax_) blocksOwnedMax_ = blocksOwned_;
    }
    void blocksFreed(uint32_t n) { blocksOwned_ -= n; }
    uint32_t blocksOwned() const { return blocksOwned_; }
    uint32_t blocksOwnedMax() const { return blocksOwnedMax_; }
    uint64_t totalBytesMarked() const;
    uint64_t totalObjectsMarked() const;
    uint32_t zctGrowthAllowance(uint32_t pages) const {
        (void)pages;
        return 1;
    }
    void clearCurrentEvent() { currentEvent = 0; }

    // The clock and its ticks per second.
    void setClock(Clock clock, uint64_t ticksPerSecond) {
        clock_ = clock;
        ticksPerSecond_ = ticksPerSecond;
    }
    uint64_t now() const { return clock_(); }
    uint64_t ticksPerSecond() const { return ticksPerSecond_; }

    uint64_t startWorkTotal = 0, incrementTotal = 0, finalMarkTotal = 0, sweepTotal = 0, reapTotal = 0;
    uint64_t cycleGcTicks = 0;
    uint64_t lastCycleTicks = 0;
    uint64_t cycleReapTicks = 0;
    uint64_t startWorkMax = 0, incrementMax = 0, finalMarkMax = 0, sweepMax = 0, reapMax = 0;
    uint64_t cycleStartWorkMax = 0, cycleIncrementMax = 0, cycleFinalMarkMax = 0, cycleSweepMax = 0,
             cycleReapMax = 0;
    uint64_t startWorkCount = 0, incrementCount = 0, finalMarkCount = 0, sweepCount = 0, reapCount = 0;
    GC* gc;
    GCHeap* heap;
    uint64_t lastIncrementEnd = 0, collectionStart = 0, collectionEnd = 0;
    uint32_t externalBytes = 0;
    uint32_t objectsMarked[3] = {0, 0, 0};
    uint32_t bytesMarked[3] = {0, 0, 0};
    uint64_t objectsMarkedTotal[3] = {0, 0, 0};
    uint64_t bytesMarkedTotal[3] = {0, 0, 0};
    uint64_t eventStart = 0;
    // The begin event of the open phase; 0 when none is open.
    uint32_t currentEvent = 0;
    uint32_t lowerLimitPages;
    // A full collection is wanted at the next entry or exit of the collector.
    bool fullCollectionRequested = false;
    bool cycleFinished = false;
    double incrementTarget = 0.005;
    double markRate = 104857600.0;
    const double* loadFactors;
    const double* loadCutoffs;
    double load;
    double stepShare;
    double efficiency;
    double loadCeiling;
    double heapBasis = 0;
    double cycleBudget;
    double cycleRemaining;
    int32_t stepGranted = 0;
    // Bytes that may still be allocated before GC::collectionWork runs;
    // decreased by allocations, increased by explicit frees.
    int32_t budgetRemaining;
    uint64_t markPieceStart = 0;
    uint64_t markTicks = 0;

private:
    void updateMarkRate(uint64_t now);
    void nextStepBudget();
    void closePhase(uint64_t e, uint64_t& total, uint64_t& max, uint64_t& cycleMax, uint64_t& count);

    bool incremental_;
    bool greedy_;
    double loadFactorTable_[7];
    double loadCutoffTable_[7];
    uint32_t blocksOwned_ = 0;
    uint32_t blocksOwnedMax_ = 0;
    Clock clock_;
    uint64_t ticksPerSecond_;
};

} // namespace HXgc
