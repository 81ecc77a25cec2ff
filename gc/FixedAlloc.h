// One size class of the fixed-size allocator: 4 KB pages from the GCHeap
// carved into equal items. The FixedHeap's classes are LockedFixedAllocs;
// clients may own standalone classes, locked or not.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gc/GCSpinLock.h"

namespace HXgc {

class FixedAlloc;
class GCHeap;

// Header of one page of a size class; the items follow it. Links inside the
// page (the free chain, the next never-used item) are byte offsets from the
// page start, 0 meaning none, so that even 4-byte items can hold the link of
// the free chain.
struct FixedBlock {
    uint16_t firstFree; // offset of the first freed item
    uint16_t nextItem;  // offset of the next never-used item
    uint16_t itemsInUse;
    uint16_t itemSize;
    FixedBlock* nextBlock; // all blocks of the class, in creation order
    FixedBlock* prevBlock;
    FixedBlock* nextWithFree; // blocks that have a free item
    FixedBlock* prevWithFree;
    FixedAlloc* owner;

    char* items() { return reinterpret_cast<char*>(this) + sizeof(FixedBlock); }
    static FixedBlock* of(const void* item) {
        return reinterpret_cast<FixedBlock*>(reinterpret_cast<uintptr_t>(item) & ~uintptr_t(4095));
    }
};

enum FixedAllocFlags : int {
    kFixedZero = 1,    // zero the item (its full item size) or the pages
    kFixedCanFail = 2, // return null instead of aborting
};

class FixedAlloc {
public:
    static constexpr uint32_t kBlockSize = 4096;
    static constexpr uint32_t kItemArea = kBlockSize - sizeof(FixedBlock);

    // Only sets `locked`; init() gives the class its size and heap.
    explicit FixedAlloc(bool locked = false) : locked_(locked) {}
    FixedAlloc(uint32_t itemSize, GCHeap* heap, bool locked = false);
    FixedAlloc(const FixedAlloc&) = delete;
    FixedAlloc& operator=(const FixedAlloc&) = delete;

    void init(uint32_t itemSize, GCHeap* heap);

    // Without locking (standalone use; one thread at a time when unlocked).
    void* allocItem(size_t size, int flags = 0);
    void freeItem(void* item);

    // Gives every block's page back to the heap, whatever is still in use.
    void destroy();

    bool owns(const void* address) const;
    // Start of the item containing address (which must be owned); null when
    // it lies in no item.
    void* itemStart(const void* address) const;
    // Bytes handed out: items in use × item size.
    size_t usage() const;

    bool onFreeChain(FixedBlock* block, const void* item) const;
    bool isInUse(FixedBlock* block, const void* item) const;

    uint32_t itemSize() const { return itemSize_; }
    uint32_t itemsPerBlock() const { return itemsPerBlock_; }
    uint32_t blockCount() const { return blockCount_; }
    FixedBlock* firstWithFree() const { return firstWithFree_; }
    FixedBlock* firstBlock() const { return firstBlock_; }

protected:
    friend class FixedHeap;

    // Both entered with the class lock held when the class is locked; they
    // drop it around their calls into the heap.
    void addPage(bool canFail);
    void releasePage(FixedBlock* block);
    // The common paths, for the locked and unlocked forms (inline, in
    // FixedAlloc-inline.h). takeItem returns null only when the class cannot
    // get a page (canFail).
    inline void* takeItem(int flags);
    inline void putItem(void* item);
    bool hooksOn() const { return hooks_ && hooks_->load(std::memory_order_relaxed); }
    void reportAllocation(const void* item, size_t requested);
    void reportRelease(const void* item);
    // Their rare cases, out of line.
    FixedBlock* refill(int flags);
    void unlinkFull(FixedBlock* block);
    void linkWithFree(FixedBlock* block);

    void lockIfLocked() {
        if (locked_) lock_.acquire();
    }
    void unlockIfLocked() {
        if (locked_) lock_.release();
    }
    void checkWithFreeLinks(FixedBlock* block) const;

    GCHeap* heap_ = nullptr;
    const std::atomic<bool>* hooks_ = nullptr; // the heap's sampler switch
    uint32_t itemsPerBlock_ = 0;
    uint32_t itemSize_ = 0;
    FixedBlock* firstBlock_ = nullptr;
    FixedBlock* lastBlock_ = nullptr;
    FixedBlock* firstWithFree_ = nullptr;
    uint32_t blockCount_ = 0;
    bool locked_;
    GCSpinLock lock_; // used only when locked_
};

// A size class guarded by its own spin lock.
class LockedFixedAlloc : public FixedAlloc {
public:
    LockedFixedAlloc() : FixedAlloc(true) {}
    LockedFixedAlloc(uint32_t itemSize, GCHeap* heap) : FixedAlloc(itemSize, heap, true) {}

    // Take the class lock, as FixedAlloc::allocItem / freeItem.
    inline void* alloc(size_t size, int flags = 0);
    inline void free(void* item);
};

} // namespace HXgc

#include "gc/FixedAlloc-inline.h"
