#include "gc/GCLargeAlloc.h"

#include "gc/GCInternal.h"
#include "gc/GCTraceableBase.h"

namespace HXgc {

void* GCLargeAlloc::allocItem(uint32_t size, uint32_t flags) {
    if (size >= kTooLarge) GCHeap::abortObjectTooLarge();
    uint32_t pages = pagesFor(size);
    uint32_t usable = pages * 4096 - kObjectOffset;

    CollectionPolicy& policy = gc->policy;
    policy.budgetRemaining = int32_t(uint32_t(policy.budgetRemaining) - usable);
    if (policy.budgetRemaining < 0) gc->collectionWork();

    bool zero = (flags & (GC::kZero | GC::kContainsPointers)) != 0;
    auto* block =
        static_cast<GCLargeBlock*>(gc->allocBlock(pages, kPageLargeFirst, zero, flags & GC::kCanFail));
    if (!block) {
        // A refused request leaves the budget as it was.
        policy.budgetRemaining = int32_t(uint32_t(policy.budgetRemaining) + usable);
        return nullptr;
    }
    block->gc = gc;
    block->alloc = this;
    block->next = blocks;
    block->size = usable;
    block->kind = kBlockSizeClass;
    block->markShift = 12;
    block->containsPointers = (flags & GC::kContainsPointers) ? 1 : 0;
    block->counted = (flags & GC::kReferenceCounted) ? 1 : 0;
    block->marks = &block->markByte;
    blocks = block;
    block->markByte = uint8_t(flags & (kFinalize | kExact));
    if (gc->collecting && !finalizing) block->markByte |= kMark;
    block->protectFlags = 0;
    void* object = block->object();
    if (gc->heap->hooksEnabled()) gc->heap->reportAlloc(object, size, usable);
    totalBytes += usable;
    return object;
}

void GCLargeAlloc::freeItem(void* item) {
    GCLargeBlock* block = GCLargeBlock::of(item);
    if (gc->marking &&
        (gc->collecting || (block->markByte & kQueued) || (block->protectFlags & kProtected))) {
        gc->clearItemForDeferredFree(item);
        return;
    }
    // Only a listed block is freed: a second free finds nothing to do.
    GCLargeBlock** link = &blocks;
    while (*link && *link != block) link = reinterpret_cast<GCLargeBlock**>(&(*link)->next);
    if (!*link) return;

    gc->policy.budgetRemaining = int32_t(uint32_t(gc->policy.budgetRemaining) + block->size);
    if (gc->heap->hooksEnabled()) gc->heap->reportFree(item, block->size);
    if (block->markByte & kHasWeakRef) gc->removeWeakRef(item);

    *link = block->nextBlock();
    totalBytes -= block->size;
    gc->freeBlock(block, (block->size + kObjectOffset) >> 12);
}

void GCLargeAlloc::finalize() {
    finalizing = 1;
    bool hooks = gc->heap->hooksEnabled();
    // Walk a detached list: objects that destructors allocate meanwhile go
    // on the (now empty) live list and are not judged by this pass.
    GCLargeBlock* pending = blocks;
    blocks = nullptr;
    GCLargeBlock* survivors = nullptr;
    GCLargeBlock** survivorsEnd = &survivors;
    while (GCLargeBlock* block = pending) {
        pending = block->nextBlock();
        if (block->markByte & kMark) {
            block->markByte &= uint8_t(~kStateMask);
            block->next = nullptr;
            *survivorsEnd = block;
            survivorsEnd = reinterpret_cast<GCLargeBlock**>(&block->next);
            continue;
        }
        totalBytes -= block->size;
        block->next = gc->deadLargeObjects;
        gc->deadLargeObjects = block;
        if (block->markByte & kFinalize) {
            block->markByte &= uint8_t(~kFinalize);
            static_cast<GCTraceableBase*>(static_cast<void*>(block->object()))->~GCTraceableBase();
        }
        if (hooks) gc->heap->reportFree(block->object(), block->size);
    }
    *survivorsEnd = blocks;
    blocks = survivors;
    finalizing = 0;
}

void GCLargeAlloc::clearMarks() {
    for (GCLargeBlock* block = blocks; block; block = block->nextBlock())
        block->markByte &= uint8_t(~kStateMask);
}

void GCLargeAlloc::getUsageInfo(size_t& askSize, size_t& allocatedSize) const {
    askSize = 0;
    allocatedSize = totalBytes;
}

} // namespace HXgc
