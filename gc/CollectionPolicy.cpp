#include "gc/CollectionPolicy.h"

#include <cmath>

#include "gc/GCHeap.h"
#include "gc/GCInternal.h"
#include "gc/Platform.h"

namespace HXgc {

namespace {
int32_t truncateToBudget(double bytes) {
    if (bytes >= 2147483647.0) return 0x7FFFFFFF;
    if (bytes <= -2147483648.0) return int32_t(0x80000000u);
    return int32_t(bytes);
}
} // namespace

CollectionPolicy::CollectionPolicy(GC* gc, GCHeap* heap, const GCConfig& config)
    : gc(gc), heap(heap), lowerLimitPages(config.lowerLimitPages),
      incremental_(config.mode == kGCModeIncremental), greedy_(config.mode == kGCModeGreedy),
      clock_(absoluteTicks), ticksPerSecond_(ticksTimebase()) {
    // The heap's live configuration may change later; the tables are read
    // once, as the collector is made.
    for (int i = 0; i < 7; ++i) {
        loadFactorTable_[i] = heap ? double(heap->config().loadFactors[i]) : 2.0;
        loadCutoffTable_[i] = heap ? double(heap->config().loadCutoffs[i]) : 1e300;
    }
    loadFactors = loadFactorTable_;
    loadCutoffs = loadCutoffTable_;
    load = loadFactors[0];
    stepShare = 1.0 - 1.0 / load;
    efficiency = heap ? double(heap->config().workFraction) : 0.25;
    loadCeiling = heap ? double(heap->config().loadCeiling) : 1.15;

    cycleBudget = cycleRemaining = double(lowerLimitPages) * 4096.0;
    if (incremental_) {
        int32_t step = truncateToBudget(double(lowerLimitPages) * 4096.0 * stepShare);
        stepGranted = step < 1 ? 1 : step;
        budgetRemaining = stepGranted;
    } else {
        budgetRemaining = truncateToBudget(double(lowerLimitPages) * 4096.0);
    }
    cycleRemaining -= budgetRemaining;
    if (greedy_) budgetRemaining = kGreedyBudget;
}

uint64_t CollectionPolicy::totalBytesMarked() const {
    uint64_t total = 0;
    for (int k = 0; k < 3; ++k) total += bytesMarked[k] + bytesMarkedTotal[k];
    return total;
}

uint64_t CollectionPolicy::totalObjectsMarked() const {
    uint64_t total = 0;
    for (int k = 0; k < 3; ++k) total += objectsMarked[k] + objectsMarkedTotal[k];
    return total;
}

void CollectionPolicy::updateMarkRate(uint64_t t) {
    markTicks += t - markPieceStart;
    double seconds = double(markTicks) / double(ticksPerSecond_);
    double bytes = double(bytesMarkedTotal[0]) + double(bytesMarkedTotal[1]) + double(bytesMarkedTotal[2]);
    markRate = seconds > 0 ? bytes / seconds : 0;
    if (!(markRate >= kMinMarkRate)) markRate = kMinMarkRate;
}

void CollectionPolicy::closePhase(uint64_t e, uint64_t& total, uint64_t& max, uint64_t& cycleMax,
                                  uint64_t& count) {
    count += 1;
    total += e;
    if (max < e) max = e;
    if (cycleMax < e) cycleMax = e;
}

void CollectionPolicy::signal(int32_t event) {
    uint64_t t = now();
    switch (event) {
    case kCollectionStart:
        collectionStart = t;
        cycleGcTicks = 0;
        cycleStartWorkMax = cycleIncrementMax = cycleFinalMarkMax = cycleSweepMax = 0;
        for (int k = 0; k < 3; ++k) {
            objectsMarkedTotal[k] += objectsMarked[k];
            bytesMarkedTotal[k] += bytesMarked[k];
            objectsMarked[k] = bytesMarked[k] = 0;
        }
        markPieceStart = t;
        [[fallthrough]];
    case kReapStart:
        if (cycleFinished) {
            cycleFinished = false;
            cycleReapTicks = 0;
            cycleReapMax = 0;
        }
        eventStart = t;
        currentEvent = uint32_t(event);
        return;
    case kIncrementStart:
    case kFinalMarkStart:
        markPieceStart = t;
        [[fallthrough]];
    case kSweepStart:
        eventStart = t;
        currentEvent = uint32_t(event);
        return;
    default:
        break;
    }

    currentEvent = 0;
    uint64_t e = t - eventStart;
    switch (event) {
    case kStartWorkEnd:
        closePhase(e, startWorkTotal, startWorkMax, cycleStartWorkMax, startWorkCount);
        updateMarkRate(t);
        cycleGcTicks += e;
        break;
    case kIncrementEnd:
        closePhase(e, incrementTotal, incrementMax, cycleIncrementMax, incrementCount);
        lastIncrementEnd = t;
        updateMarkRate(t);
        cycleGcTicks += e;
        if (incremental_) nextStepBudget();
        break;
    case kFinalMarkEnd:
        closePhase(e, finalMarkTotal, finalMarkMax, cycleFinalMarkMax, finalMarkCount);
        updateMarkRate(t);
        cycleGcTicks += e;
        break;
    case kSweepEnd:
    case kSweepEndKeepBasis:
        closePhase(e, sweepTotal, sweepMax, cycleSweepMax, sweepCount);
        collectionEnd = t;
        lastCycleTicks = t - collectionStart;
        cycleFinished = true;
        cycleGcTicks += e;
        adjustForNextCycle(event == kSweepEndKeepBasis);
        break;
    case kReapEnd:
        reapCount += 1;
        reapTotal += e;
        cycleReapTicks += e;
        if (reapMax < e) reapMax = e;
        if (cycleReapMax < e) cycleReapMax = e;
        break;
    default:
        cycleGcTicks += e;
        break;
    }
}

void CollectionPolicy::nextStepBudget() {
    if (budgetRemaining < 0) {
        cycleRemaining -= -double(budgetRemaining);
        budgetRemaining = 0;
    }
    double L = load;
    double W = L / ((1.0 - stepShare) * (L - 1.0));
    double b = incrementTarget * markRate / W;
    int32_t step;
    if (b > 2147483647.0)
        step = 0x7FFFFFFF;
    else if (!(b >= 1.0))
        step = 1;
    else
        step = int32_t(b);
    budgetRemaining = stepGranted = step;
    cycleRemaining -= step;
    if (greedy_) budgetRemaining = kGreedyBudget;
}

void CollectionPolicy::adjustForNextCycle(bool keepBasis) {
    // Options may have changed the heap's numbers since the last cycle.
    if (heap) {
        for (int k = 0; k < 7; ++k) {
            loadFactorTable_[k] = double(heap->config().loadFactors[k]);
            loadCutoffTable_[k] = double(heap->config().loadCutoffs[k]);
        }
        efficiency = double(heap->config().workFraction);
        loadCeiling = double(heap->config().loadCeiling);
    }
    uint32_t live = uint32_t(gc ? gc->getBytesInUse() : 0) + externalBytes;
    double hNow = double(live);
    double H = keepBasis && heapBasis > hNow ? heapBasis : hNow;
    heapBasis = H;
    int i = 0;
    while (i < 6 && !(H / 1048576.0 < loadCutoffs[i])) ++i;
    double base = loadFactors[i];
    double L = load;
    if (efficiency * double(lastCycleTicks) < double(cycleGcTicks)) {
        uint64_t q = (lastCycleTicks ? cycleGcTicks / lastCycleTicks : 0) + 1;
        double increase = (L - 1.0) * double(q);
        if (increase > 1.0) increase = 1.0;
        L += increase;
        if (loadCeiling != 0 && L > loadCeiling * base) L = loadCeiling * base;
    } else {
        L = (L + base) / 2.0;
    }
    load = L;
    cycleBudget = (L - 1.0) * H;
    double floorTerm = double(lowerLimitPages) * 4096.0 - H;
    cycleRemaining = cycleBudget > floorTerm ? cycleBudget : floorTerm;
    if (incremental_) {
        int32_t step = truncateToBudget(cycleRemaining * stepShare);
        if (step < 1) step = 1;
        stepGranted = budgetRemaining = step;
    } else {
        budgetRemaining = truncateToBudget(cycleRemaining);
    }
    cycleRemaining -= budgetRemaining;
    if (greedy_) budgetRemaining = kGreedyBudget;
}

uint32_t CollectionPolicy::markSliceMillis() const {
    if (stepGranted == 0) return 0;
    int32_t used = int32_t(uint32_t(stepGranted) - uint32_t(budgetRemaining));
    double slice = incrementTarget * 1000.0 * double(used) / double(stepGranted);
    return slice <= 0 ? 0 : uint32_t(slice);
}

double CollectionPolicy::fractionOfCycleUsed() const {
    if (cycleBudget <= 0) return 1.0;
    double r = (cycleRemaining + double(budgetRemaining)) / cycleBudget;
    if (r < 0) r = 0;
    if (r > 1) r = 1;
    return 1.0 - r;
}

} // namespace HXgc
