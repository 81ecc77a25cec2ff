#include "gc/FixedHeap.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

namespace {

std::atomic<FixedHeap*> fixedInstance{nullptr};

constexpr uint16_t kNone = 0;

char* itemAt(FixedBlock* block, uint16_t offset) { return reinterpret_cast<char*>(block) + offset; }
uint16_t offsetOf(FixedBlock* block, const void* item) {
    return uint16_t(static_cast<const char*>(item) - reinterpret_cast<char*>(block));
}

// The class of each group of 8 bytes, indexed by (size + 7) / 8.
struct ClassTable {
    uint8_t entries[FixedHeap::kLargestItem / 8 + 1];
    constexpr ClassTable() : entries() {
        int c = 0;
        for (uint32_t group = 0; group <= FixedHeap::kLargestItem / 8; ++group) {
            while (FixedHeap::kClassSizes[c] < group * 8) ++c;
            entries[group] = uint8_t(c);
        }
    }
};

}  // namespace

const uint16_t FixedHeap::kClassSizes[kNumClasses] = {
    4,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112, 120, 128, 144, 160, 176, 184,
    192, 200, 208, 224, 232, 248, 264, 288, 312, 336, 368, 400, 448, 504, 576, 672, 808, 1016, 1352, 2032};

namespace {
const ClassTable classTable;
}

// ---- FixedAlloc

FixedAlloc::FixedAlloc(uint32_t itemSize, GCHeap* heap, bool locked) : locked_(locked) { init(itemSize, heap); }

void FixedAlloc::init(uint32_t itemSize, GCHeap* heap) {
    heap_ = heap;
    itemSize_ = itemSize;
    itemsPerBlock_ = kItemArea / itemSize;
    firstBlock_ = lastBlock_ = firstWithFree_ = nullptr;
    blockCount_ = 0;
}

void FixedAlloc::lockIfLocked() {
    if (locked_) lock_.acquire();
}

void FixedAlloc::unlockIfLocked() {
    if (locked_) lock_.release();
}

void FixedAlloc::checkWithFreeLinks(FixedBlock* block) const {
    if ((block->prevWithFree && block->prevWithFree->nextWithFree != block) ||
        (block->nextWithFree && block->nextWithFree->prevWithFree != block))
        std::abort();  // a broken list stops the process at once
}

void FixedAlloc::addPage(bool canFail) {
    unlockIfLocked();
    void* page = heap_->allocPages(1, canFail ? (GCHeap::kExpand | GCHeap::kCanFail) : GCHeap::kExpand);
    lockIfLocked();
    if (!page) return;
    FixedBlock* block = static_cast<FixedBlock*>(page);
    ++blockCount_;
    block->itemsInUse = 0;
    block->itemSize = uint16_t(itemSize_);
    block->firstFree = kNone;
    block->nextItem = uint16_t(sizeof(FixedBlock));
    block->owner = this;
    block->nextBlock = nullptr;
    block->prevBlock = lastBlock_;
    if (lastBlock_)
        lastBlock_->nextBlock = block;
    else
        firstBlock_ = block;
    lastBlock_ = block;
    block->prevWithFree = nullptr;
    block->nextWithFree = firstWithFree_;
    if (firstWithFree_) firstWithFree_->prevWithFree = block;
    firstWithFree_ = block;
}

void FixedAlloc::releasePage(FixedBlock* block) {
    checkWithFreeLinks(block);
    --blockCount_;
    if (block->prevBlock)
        block->prevBlock->nextBlock = block->nextBlock;
    else
        firstBlock_ = block->nextBlock;
    if (block->nextBlock)
        block->nextBlock->prevBlock = block->prevBlock;
    else
        lastBlock_ = block->prevBlock;
    if (block->prevWithFree)
        block->prevWithFree->nextWithFree = block->nextWithFree;
    else if (firstWithFree_ == block)
        firstWithFree_ = block->nextWithFree;
    if (block->nextWithFree) block->nextWithFree->prevWithFree = block->prevWithFree;
    unlockIfLocked();
    heap_->freePages(block, false, true);
    lockIfLocked();
}

void* FixedAlloc::takeItem(int flags) {
    FixedBlock* b = firstWithFree_;
    if (!b) {
        addPage((flags & kFixedCanFail) != 0);
        b = firstWithFree_;
        if (!b) {
            if (flags & kFixedCanFail) return nullptr;
            GCHeap::abortInconsistentHeap("Failed to abort");
        }
    }
    ++b->itemsInUse;
    char* item;
    if (b->firstFree != kNone) {
        item = itemAt(b, b->firstFree);
        b->firstFree = *reinterpret_cast<uint16_t*>(item);
    } else {
        item = itemAt(b, b->nextItem);
        b->nextItem = b->itemsInUse == itemsPerBlock_ ? kNone : uint16_t(b->nextItem + itemSize_);
    }
    if (b->itemsInUse == itemsPerBlock_) {
        checkWithFreeLinks(b);
        firstWithFree_ = b->nextWithFree;
        if (firstWithFree_) firstWithFree_->prevWithFree = nullptr;
        b->nextWithFree = nullptr;
    }
    if (flags & kFixedZero) std::memset(item, 0, itemSize_);
    return item;
}

void FixedAlloc::putItem(void* item) {
    FixedBlock* b = FixedBlock::of(item);
    *static_cast<uint16_t*>(item) = b->firstFree;
    b->firstFree = offsetOf(b, item);
    if (b->itemsInUse == itemsPerBlock_) {
        // A full block gets a free item: it goes to the head of the list.
        b->prevWithFree = nullptr;
        b->nextWithFree = firstWithFree_;
        if (firstWithFree_) firstWithFree_->prevWithFree = b;
        firstWithFree_ = b;
    }
    if (--b->itemsInUse == 0) releasePage(b);
}

void* FixedAlloc::allocItem(size_t size, int flags) {
    (void)size;
    return takeItem(flags);
}

void FixedAlloc::freeItem(void* item) {
    if (heap_->hooksEnabled()) heap_->reportFree(item, itemSize_);
    putItem(item);
}

void* LockedFixedAlloc::alloc(size_t size, int flags) {
    lock_.acquire();
    void* item = takeItem(flags);
    lock_.release();
    if (item && heap_->hooksEnabled()) heap_->reportAlloc(item, size, itemSize_);
    return item;
}

void LockedFixedAlloc::free(void* item) {
    if (heap_->hooksEnabled()) heap_->reportFree(item, itemSize_);
    lock_.acquire();
    putItem(item);
    lock_.release();
}

void FixedAlloc::destroy() {
    lockIfLocked();
    FixedBlock* b = firstBlock_;
    firstBlock_ = lastBlock_ = firstWithFree_ = nullptr;
    blockCount_ = 0;
    unlockIfLocked();
    while (b) {
        FixedBlock* next = b->nextBlock;
        heap_->freePages(b, false, true);
        b = next;
    }
}

bool FixedAlloc::owns(const void* address) const {
    const char* a = static_cast<const char*>(address);
    for (FixedBlock* b = firstBlock_; b; b = b->nextBlock) {
        const char* first = b->items();
        if (a >= first && a < first + size_t(itemsPerBlock_) * itemSize_) return true;
    }
    return false;
}

void* FixedAlloc::itemStart(const void* address) const {
    FixedBlock* b = FixedBlock::of(address);
    const char* a = static_cast<const char*>(address);
    char* item = b->items();
    for (uint32_t i = 0; i < itemsPerBlock_; ++i, item += itemSize_)
        if (a >= item && a < item + itemSize_) return item;
    return nullptr;
}

size_t FixedAlloc::usage() const {
    size_t bytes = 0;
    for (FixedBlock* b = firstBlock_; b; b = b->nextBlock) bytes += size_t(b->itemsInUse) * itemSize_;
    return bytes;
}

bool FixedAlloc::onFreeChain(FixedBlock* block, const void* item) const {
    for (uint16_t o = block->firstFree; o != kNone; o = *reinterpret_cast<uint16_t*>(itemAt(block, o)))
        if (itemAt(block, o) == item) return true;
    return false;
}

bool FixedAlloc::isInUse(FixedBlock* block, const void* item) const {
    bool handedOut = block->nextItem == kNone || static_cast<const char*>(item) < itemAt(block, block->nextItem);
    return handedOut && !onFreeChain(block, item);
}

// ---- FixedHeap

FixedHeap* FixedHeap::instance() { return fixedInstance.load(std::memory_order_acquire); }

void FixedHeap::init(GCHeap* heap) {
    heap_ = heap;
    largePagesInUse_ = 0;
    largeLock_.reset();
    rootCacheLock_.reset();
    rootCacheStart_ = 0;
    rootCacheSize_ = 0;
    for (int i = 0; i < kNumClasses; ++i) classes_[i].init(kClassSizes[i], heap);
    fixedInstance.store(this, std::memory_order_release);
}

void FixedHeap::destroy() {
    for (LockedFixedAlloc& c : classes_) c.destroy();
    largeLock_.reset();
    rootCacheLock_.reset();
    fixedInstance.store(nullptr, std::memory_order_release);
}

int FixedHeap::classFor(size_t size) { return size <= 4 ? 0 : classTable.entries[(size + 7) / 8]; }

void* FixedHeap::allocate(size_t size, int flags) {
    if (size > kLargestItem) return allocatePages(size, flags);
    return classes_[classFor(size)].alloc(size, flags);
}

void* FixedHeap::allocateArray(size_t count, size_t size, int flags) {
    unsigned __int128 bytes = (unsigned __int128)count * size;
    if (bytes > 0xFFFFFFFFu) GCHeap::abortObjectTooLarge();
    return allocate(size_t(bytes), flags);
}

void FixedHeap::release(void* pointer) {
    if (!pointer) return;
    if ((reinterpret_cast<uintptr_t>(pointer) & (FixedAlloc::kBlockSize - 1)) == 0) {
        releasePages(pointer);
        return;
    }
    FixedBlock* block = FixedBlock::of(pointer);
    {
        GCAcquireSpinlock hold(rootCacheLock_);
        if (rootCacheStart_ == reinterpret_cast<uintptr_t>(pointer)) rootCacheStart_ = rootCacheSize_ = 0;
    }
    FixedAlloc* owner = block->owner;
    if (heap_->hooksEnabled()) heap_->reportFree(pointer, owner->itemSize_);
    owner->lockIfLocked();
    owner->putItem(pointer);
    owner->unlockIfLocked();
}

void* FixedHeap::allocatePages(size_t size, int flags) {
    if (size >= 0xFFFFF000u) GCHeap::abortObjectTooLarge();
    uint32_t pages = uint32_t((size + FixedAlloc::kBlockSize - 1) / FixedAlloc::kBlockSize);
    uint32_t heapFlags = uint32_t(GCHeap::kExpand) | ((flags & kFixedZero) ? uint32_t(GCHeap::kZero) : 0u) |
                         ((flags & kFixedCanFail) ? uint32_t(GCHeap::kCanFail) : 0u);
    void* p = heap_->allocPages(pages, heapFlags, 1);
    if (!p) return nullptr;
    if (heap_->hooksEnabled()) heap_->reportAlloc(p, size, size_t(pages) * FixedAlloc::kBlockSize);
    GCAcquireSpinlock hold(largeLock_);
    largePagesInUse_ += pages;
    return p;
}

void FixedHeap::releasePages(void* pointer) {
    uint32_t pages = heap_->pageCount(pointer);
    if (pages == GCHeap::kNoLimit) GCHeap::abortInconsistentHeap("releasing pages the heap did not hand out");
    {
        GCAcquireSpinlock hold(largeLock_);
        largePagesInUse_ -= pages;
    }
    if (heap_->hooksEnabled()) heap_->reportFree(pointer, size_t(pages) * FixedAlloc::kBlockSize);
    heap_->freePages(pointer, false, true);
}

size_t FixedHeap::largeSize(const void* pointer) {
    return size_t(heap_->pageCount(pointer)) * FixedAlloc::kBlockSize;
}

void FixedHeap::setRootCache(const void* start, size_t size) {
    GCAcquireSpinlock hold(rootCacheLock_);
    rootCacheStart_ = reinterpret_cast<uintptr_t>(start);
    rootCacheSize_ = size;
}

bool FixedHeap::findAllocation(const void* address, void** start, size_t* size) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    {
        GCAcquireSpinlock hold(rootCacheLock_);
        if (rootCacheStart_ <= a && a < rootCacheStart_ + rootCacheSize_) {
            *start = reinterpret_cast<void*>(rootCacheStart_);
            *size = rootCacheSize_;
            return true;
        }
    }
    for (LockedFixedAlloc& c : classes_) {
        c.lock_.acquire();
        bool owned = c.owns(address);
        void* item = owned ? c.itemStart(address) : nullptr;
        c.lock_.release();
        if (owned) {
            if (!item) return false;
            *start = item;
            *size = c.itemSize();
            return true;
        }
    }
    heap_->lock();
    PageRun* run = heap_->runContaining(address);
    bool found = run && run->inUse();
    if (found) {
        *start = run->base;
        *size = size_t(run->pages) * FixedAlloc::kBlockSize;
    }
    heap_->unlock();
    return found;
}

void* FixedHeap::findStart(const void* address) {
    void* start = nullptr;
    size_t size = 0;
    return findAllocation(address, &start, &size) ? start : nullptr;
}

void FixedHeap::usage(size_t* requested, size_t* allocated) {
    size_t bytes = 0;
    for (LockedFixedAlloc& c : classes_) {
        c.lock_.acquire();
        bytes += c.usage();
        c.lock_.release();
    }
    {
        GCAcquireSpinlock hold(largeLock_);
        bytes += size_t(largePagesInUse_) * FixedAlloc::kBlockSize;
    }
    *requested = 0;
    *allocated = bytes;
}

uint32_t FixedHeap::totalPages() {
    uint32_t pages;
    {
        GCAcquireSpinlock hold(largeLock_);
        pages = largePagesInUse_;
    }
    for (LockedFixedAlloc& c : classes_) {
        c.lock_.acquire();
        pages += c.blockCount();
        c.lock_.release();
    }
    return pages;
}

void* fixedHeapAllocate(size_t size) { return FixedHeap::instance()->allocate(size, 0); }

void fixedHeapRelease(void* pointer) { FixedHeap::instance()->release(pointer); }

}  // namespace HXgc
