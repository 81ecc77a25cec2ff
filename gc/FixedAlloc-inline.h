// The allocation and free fast paths of a size class: a list-head pop or
// push, kept inline so that the common case costs one uncontended spin lock.
#pragma once

#include <cstring>

#include "gc/FixedAlloc.h"

namespace HXgc {

inline void* FixedAlloc::takeItem(int flags) {
    FixedBlock* b = firstWithFree_;
    if (__builtin_expect(b == nullptr, 0)) {
        b = refill(flags);
        if (!b) return nullptr;
    }
    ++b->itemsInUse;
    char* item;
    if (b->firstFree != 0) {
        item = reinterpret_cast<char*>(b) + b->firstFree;
        std::memcpy(&b->firstFree, item, sizeof(uint16_t));
    } else {
        item = reinterpret_cast<char*>(b) + b->nextItem;
        b->nextItem = b->itemsInUse == itemsPerBlock_ ? 0 : uint16_t(b->nextItem + itemSize_);
    }
    if (__builtin_expect(b->itemsInUse == itemsPerBlock_, 0)) unlinkFull(b);
    if (flags & kFixedZero) std::memset(item, 0, itemSize_);
    return item;
}

inline void FixedAlloc::putItem(void* item) {
    FixedBlock* b = FixedBlock::of(item);
    std::memcpy(item, &b->firstFree, sizeof(uint16_t));
    b->firstFree = uint16_t(static_cast<char*>(item) - reinterpret_cast<char*>(b));
    if (__builtin_expect(b->itemsInUse == itemsPerBlock_, 0)) linkWithFree(b);
    if (__builtin_expect(--b->itemsInUse == 0, 0)) releasePage(b);
}

inline void* LockedFixedAlloc::alloc(size_t size, int flags) {
    lock_.acquire();
    void* item = takeItem(flags);
    lock_.release();
    if (__builtin_expect(item && hooksOn(), 0)) reportAllocation(item, size);
    return item;
}

inline void LockedFixedAlloc::free(void* item) {
    if (__builtin_expect(hooksOn(), 0)) reportRelease(item);
    lock_.acquire();
    putItem(item);
    lock_.release();
}

} // namespace HXgc
