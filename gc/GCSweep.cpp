// Sweeping: the finalization pass over every allocator, the release of
// wholly dead blocks and large objects, lazy sweeping, the global budget of
// the allocators' quick lists and the clearing of objects whose explicit
// free must wait for the sweep.
#include <cstring>

#include "gc/GCCallback.h"
#include "gc/GCInternal.h"
#include "gc/GCPseudoFrame.h"
#include "gc/TelemetrySpan.h"

namespace HXgc {

// The whole sweep, run to its end once started: the callbacks' presweep
// hooks (which may revive objects through weak references), marking what
// they revived, finalization, the bulk release of empty blocks and dead
// large objects, and the postsweep hooks.
void GC::sweep() {
    bool stats = heap->config().memoryStats;
    if (stats) log("[mem] sweep-start\n");
    TelemetrySpan span(telemetry, ".gc.Sweep");
    coalesceQuickLists();
    collecting = 1;
    zct.beginSweep();
    GCPseudoFrame frame(this, "[sweep]");
    sweepCount += 1;
    auto samples = [this] {
        if (sampler && sampler->samplePending) sampler->takeDueSamples();
    };

    presweep = 1;
    for (GCCallback* cb = callbacks; cb;) {
        GCCallback* next = cb->nextCallback();
        cb->presweep();
        cb = next;
    }
    presweep = 0;
    samples();
    do {
        if (markStackOverflow) {
            markStackOverflow = 0;
            handleMarkStackOverflow();
        }
        drainMarkStack();
    } while (markStackOverflow);
    samples();

    finalize();
    samples();

    uint32_t pagesFreed = 0;
    bool hooks = heap->hooksEnabled();
    while (GCBlock* block = emptyBlocks) {
        emptyBlocks = block->nextBlock();
        auto* alloc = static_cast<GCAlloc*>(block->alloc);
        if (hooks) alloc->sweepBlockItems(block);
        alloc->freeBlock(block);
        pagesFreed += 1;
    }
    samples();
    while (GCLargeBlock* block = deadLargeObjects) {
        deadLargeObjects = block->nextBlock();
        if (hooks) heap->reportFreeWithFill(block->object(), block->size, 0xBA);
        uint32_t pages = (block->size + GCLargeAlloc::kObjectOffset) >> 12;
        freeBlock(block, pages);
        pagesFreed += pages;
    }
    if (heap->config().eagerSweep) finishLazySweep();
    heap->decommitFreePages();
    samples();
    collecting = 0;
    marking = 0;
    zct.endSweep();

    for (GCCallback* cb = callbacks; cb;) {
        GCCallback* next = cb->nextCallback();
        cb->postsweep();
        cb = next;
    }
    samples();
    if (stats) {
        uint64_t t = policy.now();
        log("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n", sweepCount,
            int(pagesFreed), int(pagesFreed * 4),
            double(t - finalPhaseStart) * 1000.0 / double(policy.ticksPerSecond()),
            double(t - createdTicks) / double(policy.ticksPerSecond()));
    }
    lastSweepPagesFreed = pagesFreed;
}

void GC::finalize() {
    clearDeadWeakRefs();
    forEachAllocatorInFinalizeOrder([](GCAlloc* a) { a->finalize(); });
    largeAlloc->finalize();
    sweepEpoch ^= 1;
    forEachAllocatorInFinalizeOrder([](GCAlloc* a) { a->finalizing = 0; });
}

void GC::finishLazySweep() {
    TelemetrySpan span(telemetry, ".gc.Sweep");
    coalesceQuickLists();
    forEachAllocatorInFinalizeOrder([](GCAlloc* a) { a->sweepPendingBlocks(); });
}

void GC::coalesceQuickLists() {
    forEachAllocatorInFinalizeOrder([](GCAlloc* a) { a->coalesceQuickList(); });
}

void GC::chargeQuickListBudget(int32_t bytes) {
    // One full rotation at most: when every quick list is down to its
    // allocator's own block's worth, the charge goes through regardless.
    for (int turns = 0; quickListBudget <= bytes && turns < kNumFamilies * kNumSizeClasses; ++turns) {
        GCAlloc* alloc = sets[quickListCursor % kNumFamilies][quickListCursor / kNumFamilies];
        quickListCursor = (quickListCursor + 1) % (kNumFamilies * kNumSizeClasses);
        if (alloc) alloc->coalesceQuickList();
    }
    quickListBudget -= bytes;
}

void GC::clearItemForDeferredFree(void* object) {
    GCBlockHeader* header = GCBlockHeader::of(object);
    uint8_t& m = header->markByte(object);
    uint32_t size = header->size;
    // The vtable must survive a later gcTrace call from the mark stack.
    if (m & (kFinalize | kExact))
        std::memset(static_cast<char*>(object) + sizeof(void*), 0, size - sizeof(void*));
    else
        std::memset(static_cast<char*>(object) + 1, 0, size - 1);
    m &= uint8_t(~kFinalize);
    if (m & kHasWeakRef) removeWeakRef(object);
}

} // namespace HXgc
