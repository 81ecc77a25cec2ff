#include "gc/GCAlloc.h"

#include <bit>
#include <cstring>

#include "gc/GCHeap.h"
#include "gc/GCInternal.h"
#include "gc/GCTraceableBase.h"

namespace HXgc {

namespace {
inline void*& link(void* item) {
    return *static_cast<void**>(item);
}
} // namespace

GCAlloc::GCAlloc(GC* gc, uint32_t size, bool containsPointers, bool counted, bool finalized,
                 uint32_t classIndex, uint8_t kind)
    : itemSize((size + 7) & ~7u), itemsPerBlock(kItemArea / itemSize), classIndex(classIndex), kind(kind),
      containsPointers(containsPointers), counted(counted), finalized(finalized), gc(gc), heap(gc->heap),
      hooks(&gc->heap->hooksFlag()) {
    markShift = 0;
    for (uint32_t s = itemSize; s > 1; s >>= 1) ++markShift;
    markTableBytes = kPageSize >> markShift;
    marksInBlock = containsPointers && (kItemArea - itemSize * itemsPerBlock >= markTableBytes);
    // The largest shift whose multiplier (2^shift / size + 1) stays below
    // 8192 makes the item index of every offset in the item area exact: the
    // shift below the first one with 2^shift >= 8191 * size, found without
    // dividing at every candidate.
    const uint64_t size16 = uint16_t(itemSize);
    const uint32_t shift = uint32_t(std::bit_width(8191 * size16 - 1)) - 1;
    indexShift = uint16_t(shift);
    indexMultiplier = uint16_t((uint64_t(1) << shift) / size16 + 1);

    gc->chargeQuickListBudget(int32_t(itemSize * itemsPerBlock));
    quickObtained = quickCapacity = int32_t(itemsPerBlock);
}

GCAlloc::~GCAlloc() {
    coalesceQuickList();
    while (GCBlock* block = firstBlock) {
        if (block->blockFlags & kBlockPendingSweep) {
            removeFromSweepList(block);
            block->blockFlags &= uint8_t(~kBlockPendingSweep);
        }
        unlinkBlock(block);
        freeBlock(block);
    }
}

// ---- Lists

void GCAlloc::checkLinks(GCBlock* block) const {
    if ((block->prevFree && block->prevFree->nextFree != block) ||
        (block->nextFree && block->nextFree->prevFree != block))
        GCHeap::abortInconsistentHeap("broken block list in the collector");
}

void GCAlloc::addToFreeList(GCBlock* block) {
    block->prevFree = nullptr;
    block->nextFree = firstFree;
    if (firstFree) firstFree->prevFree = block;
    firstFree = block;
}

void GCAlloc::removeFromFreeList(GCBlock* block) {
    checkLinks(block);
    if (firstFree == block) firstFree = block->nextFree;
    if (block->prevFree) block->prevFree->nextFree = block->nextFree;
    if (block->nextFree) block->nextFree->prevFree = block->prevFree;
    block->prevFree = block->nextFree = nullptr;
}

void GCAlloc::addToSweepList(GCBlock* block) {
    block->prevFree = nullptr;
    block->nextFree = needsSweep;
    if (needsSweep) needsSweep->prevFree = block;
    needsSweep = block;
    block->blockFlags |= kBlockPendingSweep;
}

void GCAlloc::removeFromSweepList(GCBlock* block) {
    checkLinks(block);
    if (needsSweep == block) needsSweep = block->nextFree;
    if (block->prevFree) block->prevFree->nextFree = block->nextFree;
    if (block->nextFree) block->nextFree->prevFree = block->prevFree;
    block->prevFree = block->nextFree = nullptr;
}

void GCAlloc::unlinkBlock(GCBlock* block) {
    GCBlock* next = block->nextBlock();
    if (block->prev)
        block->prev->next = next;
    else
        firstBlock = next;
    if (next)
        next->prev = block->prev;
    else
        lastBlock = block->prev;
    block->prev = nullptr;
    block->next = nullptr;
    bytesInUse -= int32_t((itemsPerBlock - block->numFree) * itemSize);
    if (firstFree == block || block->prevFree || block->nextFree) removeFromFreeList(block);
}

// ---- Blocks

GCBlock* GCAlloc::createBlock(bool mayFail) {
    uint8_t* table = nullptr;
    if (!marksInBlock) table = gc->allocBits(markTableBytes, classIndex);
    auto* block = static_cast<GCBlock*>(gc->allocBlock(1, kPageSmallBlock, true, mayFail));
    if (!block) {
        if (table) gc->freeBits(table, markTableBytes, classIndex);
        return nullptr;
    }
    char* page = reinterpret_cast<char*>(block);
    block->kind = kind;
    block->markShift = uint8_t(markShift);
    block->containsPointers = containsPointers;
    block->counted = counted;
    block->size = itemSize;
    block->gc = gc;
    block->alloc = this;
    block->marks = marksInBlock ? reinterpret_cast<uint8_t*>(page + kHeaderBytes) : table;
    block->blockFlags = 0;
    uint8_t epoch = gc->sweepEpoch & 1;
    block->sweepEpoch = (gc->collecting && finalizing) ? epoch : uint8_t(epoch ^ 1);

    block->next = nullptr;
    block->prev = lastBlock;
    if (lastBlock)
        lastBlock->next = block;
    else
        firstBlock = block;
    lastBlock = block;
    addToFreeList(block);

    block->firstItem = page + kPageSize - itemsPerBlock * itemSize;
    block->numFree = uint16_t(itemsPerBlock);
    block->freeList = block->firstItem;
    // The marks first: a sampler told of these frees must not read what
    // the page's last use left in them.
    std::memset(block->marks, kFree, markTableBytes);
    bool hooks = heap->hooksEnabled();
    char* item = block->firstItem;
    for (uint32_t i = 0; i < itemsPerBlock; ++i, item += itemSize) {
        link(item) = i + 1 < itemsPerBlock ? item + itemSize : nullptr;
        if (hooks) heap->reportFree(item, itemSize);
    }
    return block;
}

void GCAlloc::freeBlock(GCBlock* block) {
    if (!marksInBlock) gc->freeBits(block->marks, markTableBytes, classIndex);
    gc->freeBlock(block, 1);
}

// ---- Allocation

void GCAlloc::reportQuickAlloc(void* item) {
    heap->reportAlloc(item, itemSize, itemSize);
}

void* GCAlloc::allocSlow(uint32_t flags) {
    GCBlock* block;
    while (!(block = firstFree)) {
        if (!needsSweep || gc->collecting) {
            if (!createBlock(flags & GC::kCanFail)) {
                // A refused request leaves the figures as they were.
                bytesInUse -= int32_t(itemSize);
                gc->policy.budgetRemaining = int32_t(uint32_t(gc->policy.budgetRemaining) + itemSize);
                return nullptr;
            }
        } else {
            sweepBlock(needsSweep);
        }
    }
    fillQuickList(block);
    void* item = takeQuick(flags);
    if (gc->collecting || gc->greedy) {
        // Keep the quick list empty so that every allocation comes here;
        // during a sweep an item from a block not yet finalized must survive
        // that finalization.
        if (gc->collecting && block->sweepEpoch != (gc->sweepEpoch & 1))
            GCBlockHeader::of(item)->markByte(item) |= kMark;
        coalesceQuickList();
    }
    return item;
}

void GCAlloc::fillQuickList(GCBlock* block) {
    if (quickCapacity < block->numFree) {
        gc->chargeQuickListBudget(int32_t(itemSize * itemsPerBlock));
        quickCapacity += int32_t(itemsPerBlock);
        quickObtained += int32_t(itemsPerBlock);
    }
    quickList = block->freeList;
    quickCapacity -= block->numFree;
    block->numFree = 0;
    block->freeList = nullptr;
    removeFromFreeList(block);
}

// ---- Explicit free

void GCAlloc::refillQuickCapacity() {
    gc->chargeQuickListBudget(int32_t(itemSize * itemsPerBlock));
    quickObtained += int32_t(itemsPerBlock);
    quickCapacity += int32_t(itemsPerBlock);
}

void GCAlloc::pushQuick(void* item) {
    link(item) = quickList;
    quickList = item;
    if (--quickCapacity <= 0) refillQuickCapacity();
}

void GCAlloc::freeItem(void* item) {
    GCBlock* block = GCBlock::of(item);
    uint8_t& m = block->markByte(item);
    // A second free of a free item would put it on a list twice.
    if ((m & kStateMask) == kFree) return;
    if (gc->marking && (gc->collecting || (m & kQueued))) {
        gc->clearItemForDeferredFree(item);
        return;
    }
    if (heap->hooksEnabled()) heap->reportFree(item, itemSize);
    m |= kFree;
    bytesInUse -= int32_t(itemSize);
    if (block->blockFlags) {
        freeSlow(block, item);
        return;
    }
    if (!counted) zeroItem(item);
    pushQuick(item);
    gc->policy.budgetRemaining = int32_t(uint32_t(gc->policy.budgetRemaining) + itemSize);
}

void GCAlloc::freeSlow(GCBlock* block, void* item) {
    if (block->markByte(item) & kHasWeakRef) gc->removeWeakRef(item);
    if (!counted) std::memset(item, 0, itemSize);
    if (block->blockFlags & kBlockPendingSweep) {
        link(item) = block->freeList;
        block->freeList = item;
        block->numFree += 1;
        sweepBlock(block);
    } else {
        pushQuick(item);
    }
}

void GCAlloc::coalesceQuickList() {
    void* item = quickList;
    quickList = nullptr;
    while (item) {
        void* next = link(item);
        GCBlock* block = GCBlock::of(item);
        if (block->numFree == 0) addToFreeList(block);
        block->numFree += 1;
        link(item) = block->freeList;
        block->freeList = item;
        item = next;
    }
    if (quickObtained > int32_t(itemsPerBlock)) {
        gc->addQuickListBudget((quickObtained - int32_t(itemsPerBlock)) * int32_t(itemSize));
        quickObtained = int32_t(itemsPerBlock);
    }
    quickCapacity = quickObtained;
    for (GCBlock* block = firstFree; block;) {
        GCBlock* next = block->nextBlock();
        if (block->numFree == itemsPerBlock && !(block->blockFlags & kBlockPendingSweep)) {
            unlinkBlock(block);
            freeBlock(block);
        }
        block = next;
    }
}

// ---- Finalization and sweeping

void GCAlloc::finalize() {
    finalizing = 1;
    if (finalized)
        finalizeBlocks();
    else
        queueBlocksForSweep();
}

void GCAlloc::queueBlocksForSweep() {
    for (GCBlock* block = firstBlock; block;) {
        GCBlock* next = block->nextBlock();
        bool anyMarked = false;
        char* item = block->firstItem;
        for (uint32_t i = 0; i < itemsPerBlock && !anyMarked; ++i, item += itemSize)
            anyMarked = (block->markByte(item) & kStateMask) == kMark;
        block->sweepEpoch = gc->sweepEpoch & 1;
        if (anyMarked) {
            if (!(block->blockFlags & kBlockPendingSweep)) {
                if (firstFree == block || block->prevFree || block->nextFree) removeFromFreeList(block);
                addToSweepList(block);
            }
        } else {
            unlinkBlock(block);
            block->next = gc->emptyBlocks;
            gc->emptyBlocks = block;
        }
        block = next;
    }
}

void GCAlloc::resetFreeItemMarks(GCBlock* block) {
    for (void* item = block->freeList; item; item = link(item)) block->markByte(item) = kFree;
}

namespace {
void clearMarkedAndQueued(uint8_t* table, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) table[i] &= uint8_t(~kStateMask);
}
} // namespace

void GCAlloc::finalizeBlocks() {
    bool hooks = heap->hooksEnabled();
    for (GCBlock* block = firstBlock; block;) {
        GCBlock* next = block->nextBlock();
        bool wasFree = firstFree == block || block->prevFree || block->nextFree;
        if (wasFree) removeFromFreeList(block);
        uint32_t live = 0;
        char* item = block->firstItem;
        for (uint32_t i = 0; i < itemsPerBlock; ++i, item += itemSize) {
            uint8_t& m = block->markByte(item);
            uint8_t state = m & kStateMask;
            if (state == kFree) continue;
            if (state == kMark) {
                ++live;
                continue;
            }
            if (hooks) heap->reportFree(item, itemSize);
            if (m & kFinalize) {
                m &= uint8_t(~kFinalize);
                if (link(item)) static_cast<GCTraceableBase*>(static_cast<void*>(item))->~GCTraceableBase();
            }
        }
        block->sweepEpoch = gc->sweepEpoch & 1;
        if (live == 0) {
            unlinkBlock(block);
            block->next = gc->emptyBlocks;
            gc->emptyBlocks = block;
        } else if (live == itemsPerBlock - block->numFree) {
            clearMarkedAndQueued(block->marks, markTableBytes);
            resetFreeItemMarks(block);
            if (wasFree) addToFreeList(block);
        } else if (!(block->blockFlags & kBlockPendingSweep)) {
            addToSweepList(block);
        }
        block = next;
    }
}

bool GCAlloc::sweepBlock(GCBlock* block) {
    removeFromSweepList(block);
    block->blockFlags &= uint8_t(~kBlockPendingSweep);
    uint32_t before = block->numFree;
    sweepBlockItems(block);
    bytesInUse -= int32_t((block->numFree - before) * itemSize);
    if (block->numFree == itemsPerBlock) {
        unlinkBlock(block);
        freeBlock(block);
        return true;
    }
    if (block->numFree > 0) addToFreeList(block);
    return false;
}

void GCAlloc::sweepBlockItems(GCBlock* block) {
    bool hooks = heap->hooksEnabled();
    char* item = block->firstItem;
    for (uint32_t i = 0; i < itemsPerBlock; ++i, item += itemSize) {
        uint8_t& m = block->markByte(item);
        switch (m & kStateMask) {
        case kMark:
        case kQueued:
            m &= uint8_t(~kStateMask);
            break;
        case 0:
            if (hooks) heap->reportFree(item, itemSize);
            block->numFree += 1;
            m = kFree;
            if (!counted) std::memset(item, 0, itemSize);
            link(item) = block->freeList;
            block->freeList = item;
            break;
        default:
            break;
        }
    }
}

void GCAlloc::sweepPendingBlocks() {
    while (needsSweep) sweepBlock(needsSweep);
}

void GCAlloc::clearMarks() {
    for (GCBlock* block = firstBlock; block;) {
        GCBlock* next = block->nextBlock();
        if ((block->blockFlags & kBlockPendingSweep) && sweepBlock(block)) {
            block = next;
            continue;
        }
        clearMarkedAndQueued(block->marks, markTableBytes);
        resetFreeItemMarks(block);
        block = next;
    }
}

// ---- Statistics

void GCAlloc::getUsageInfo(size_t& askSize, size_t& allocatedSize) const {
    askSize = 0;
    size_t items = 0;
    for (GCBlock* block = firstBlock; block; block = block->nextBlock())
        items += itemsPerBlock - block->numFree;
    items -= size_t(quickObtained - quickCapacity);
    allocatedSize = items * itemSize;
}

void GCAlloc::countItems(size_t& itemsInUse, size_t& itemCapacity) const {
    size_t items = 0, blocks = 0;
    for (GCBlock* block = firstBlock; block; block = block->nextBlock()) {
        items += itemsPerBlock - block->numFree;
        ++blocks;
    }
    itemsInUse = items - size_t(quickObtained - quickCapacity);
    itemCapacity = itemsPerBlock * blocks;
}

} // namespace HXgc
