// Sweeping: the finalization pass over every allocator, the release of
// wholly dead blocks and large objects, lazy sweeping, the global budget of
// the allocators' quick lists and the clearing of objects whose explicit
// free must wait for the sweep.
#include <cstring>

#include "gc/GC.h"

namespace HXgc {

// The memory side of the sweep. The marking work joins it here: the
// presweep and postsweep callbacks, the mark loop for objects revived by
// presweep hooks, the zero-count table's sweep mode, statistics and spans.
void GC::sweep() {
    coalesceQuickLists();
    collecting = 1;
    finalize();

    bool hooks = heap->hooksEnabled();
    while (GCBlock* block = emptyBlocks) {
        emptyBlocks = block->nextBlock();
        auto* alloc = static_cast<GCAlloc*>(block->alloc);
        if (hooks) alloc->sweepBlockItems(block);
        alloc->freeBlock(block);
    }
    while (GCLargeBlock* block = deadLargeObjects) {
        deadLargeObjects = block->nextBlock();
        if (hooks) heap->reportFreeWithFill(block->object(), block->size, 0xBA);
        freeBlock(block, (block->size + GCLargeAlloc::kObjectOffset) >> 12);
    }
    if (heap->config().eagerSweep) finishLazySweep();
    collecting = 0;
    marking = 0;
}

void GC::finalize() {
    clearWeakRefsOfUnmarked();
    forEachAllocatorInFinalizeOrder([](GCAlloc* a) { a->finalize(); });
    largeAlloc->finalize();
    sweepEpoch ^= 1;
    forEachAllocatorInFinalizeOrder([](GCAlloc* a) { a->finalizing = 0; });
}

void GC::finishLazySweep() {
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

}  // namespace HXgc
