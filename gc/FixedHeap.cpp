#include "gc/FixedHeap.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

namespace {

std::atomic<FixedHeap*> fixedInstance{nullptr};

constexpr uint16_t kNone = 0;

char* itemAt(FixedBlock* block, uint16_t offset) {
    return reinterpret_cast<char*>(block) + offset;
}

} // namespace

// ---- FixedAlloc

FixedAlloc::FixedAlloc(uint32_t itemSize, GCHeap* heap, bool locked) : locked_(locked) {
    init(itemSize, heap);
}

void FixedAlloc::init(uint32_t itemSize, GCHeap* heap) {
    heap_ = heap;
    hooks_ = heap ? &heap->hooksFlag() : nullptr;
    itemSize_ = itemSize;
    itemsPerBlock_ = kItemArea / itemSize;
    firstBlock_ = lastBlock_ = firstWithFree_ = nullptr;
    blockCount_ = 0;
}

void FixedAlloc::checkWithFreeLinks(FixedBlock* block) const {
    if ((block->prevWithFree && block->prevWithFree->nextWithFree != block) ||
        (block->nextWithFree && block->nextWithFree->prevWithFree != block))
        std::abort(); // a broken list stops the process at once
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

FixedBlock* FixedAlloc::refill(int flags) {
    addPage((flags & kFixedCanFail) != 0);
    FixedBlock* b = firstWithFree_;
    if (!b && !(flags & kFixedCanFail)) {
        unlockIfLocked(); // the abort must leave no class locked
        GCHeap::abortInconsistentHeap("Failed to abort");
    }
    return b;
}

// A block that has just handed out its last item leaves the list of blocks
// with free items (it is always the head).
void FixedAlloc::unlinkFull(FixedBlock* b) {
    checkWithFreeLinks(b);
    firstWithFree_ = b->nextWithFree;
    if (firstWithFree_) firstWithFree_->prevWithFree = nullptr;
    b->nextWithFree = nullptr;
}

// A full block that gets a free item goes to the head of the list.
void FixedAlloc::linkWithFree(FixedBlock* b) {
    b->prevWithFree = nullptr;
    b->nextWithFree = firstWithFree_;
    if (firstWithFree_) firstWithFree_->prevWithFree = b;
    firstWithFree_ = b;
}

void* FixedAlloc::allocItem(size_t size, int flags) {
    (void)size;
    return takeItem(flags);
}

void FixedAlloc::freeItem(void* item) {
    if (hooksOn()) reportRelease(item);
    putItem(item);
}

void FixedAlloc::reportAllocation(const void* item, size_t requested) {
    heap_->reportAlloc(item, requested, itemSize_);
}

// A free is reported to the sampler once.
void FixedAlloc::reportRelease(const void* item) {
    heap_->reportFree(item, itemSize_);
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
    bool handedOut =
        block->nextItem == kNone || static_cast<const char*>(item) < itemAt(block, block->nextItem);
    return handedOut && !onFreeChain(block, item);
}

// ---- FixedHeap

FixedHeap* FixedHeap::instance() {
    return fixedInstance.load(std::memory_order_acquire);
}

void FixedHeap::init(GCHeap* heap) {
    heap_ = heap;
    largePagesInUse_ = 0;
    largeLock_.reset();
    rootCacheLock_.reset();
    rootCacheStart_.store(0, std::memory_order_relaxed);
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

void FixedHeap::clearRootCache(uintptr_t start) {
    GCAcquireSpinlock hold(rootCacheLock_);
    if (rootCacheStart_.load(std::memory_order_relaxed) == start) {
        rootCacheStart_.store(0, std::memory_order_relaxed);
        rootCacheSize_ = 0;
    }
}

void* FixedHeap::allocateArray(size_t count, size_t size, int flags) {
    unsigned __int128 bytes = (unsigned __int128)count * size;
    if (bytes > 0xFFFFFFFFu) GCHeap::abortObjectTooLarge();
    return allocate(size_t(bytes), flags);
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
    rootCacheStart_.store(reinterpret_cast<uintptr_t>(start), std::memory_order_relaxed);
    rootCacheSize_ = size;
}

bool FixedHeap::findAllocation(const void* address, void** start, size_t* size) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    {
        GCAcquireSpinlock hold(rootCacheLock_);
        const uintptr_t cached = rootCacheStart_.load(std::memory_order_relaxed);
        if (cached <= a && a < cached + rootCacheSize_) {
            *start = reinterpret_cast<void*>(cached);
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

void* fixedHeapAllocate(size_t size) {
    return FixedHeap::instance()->allocate(size, 0);
}

void fixedHeapRelease(void* pointer) {
    FixedHeap::instance()->release(pointer);
}

} // namespace HXgc
