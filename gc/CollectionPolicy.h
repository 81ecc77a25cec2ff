// The allocation budget that decides when collection work runs, and the
// count of pages the collector holds. This holds what allocation needs:
// the budget every allocation decreases, the first cycle's budget, the
// full-collection request and the page counts. Budget computation after
// collections, mark-rate steps, timing statistics and external memory
// accounting belong to the collection policy proper, added with marking.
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

    CollectionPolicy(GC* gc, GCHeap* heap, const GCConfig& config)
        : gc(gc), heap(heap), lowerLimitPages(config.lowerLimitPages) {
        budgetRemaining = int32_t(lowerLimitPages * 4096u > 0x7FFFFFFFu ? 0x7FFFFFFFu : lowerLimitPages * 4096u);
        if (config.mode == kGCModeGreedy) budgetRemaining = kGreedyBudget;
    }

    void blocksAllocated(uint32_t n) {
        blocksOwned_ += n;
        if (blocksOwned_ > blocksOwnedMax_) blocksOwnedMax_ = blocksOwned_;
    }
    void blocksFreed(uint32_t n) { blocksOwned_ -= n; }
    uint32_t blocksOwned() const { return blocksOwned_; }
    uint32_t blocksOwnedMax() const { return blocksOwnedMax_; }

    GC* gc;
    GCHeap* heap;
    uint32_t lowerLimitPages;
    // Bytes that may still be allocated before GC::collectionWork runs;
    // decreased by allocations, increased by explicit frees.
    int32_t budgetRemaining;
    // A full collection is wanted at the next entry or exit of the collector.
    bool fullCollectionRequested = false;
    // The begin event of the open timing bracket; 0 when none is open.
    uint32_t currentEvent = 0;

private:
    uint32_t blocksOwned_ = 0;
    uint32_t blocksOwnedMax_ = 0;
};

}  // namespace HXgc
