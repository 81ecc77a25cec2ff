// The process-wide allocator for memory that is not collected: requests of
// up to 2,032 bytes from 41 size classes, larger ones as whole heap pages.
// It is embedded in the GCHeap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gc/FixedAlloc.h"
#include "gc/GCSpinLock.h"

namespace HXgc {

class GCHeap;

class FixedHeap {
public:
    static constexpr int kNumClasses = 41;
    static constexpr uint32_t kLargestItem = 2032;
    static constexpr uint16_t kClassSizes[kNumClasses] = {
        4,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,   88,   96,  104,
        112, 120, 128, 144, 160, 176, 184, 192, 200, 208, 224,  232,  248, 264,
        288, 312, 336, 368, 400, 448, 504, 576, 672, 808, 1016, 1352, 2032};

    FixedHeap() = default;
    FixedHeap(const FixedHeap&) = delete;
    FixedHeap& operator=(const FixedHeap&) = delete;

    static FixedHeap* instance();

    // Gives the classes their sizes and publishes the instance.
    void init(GCHeap* heap);
    // Gives every page back to the heap and clears the instance.
    void destroy();

    // flags: kFixedZero, kFixedCanFail. Null only with kFixedCanFail.
    inline void* allocate(size_t size, int flags = 0);
    // count × size; a product beyond 32 bits is the too-large abort.
    void* allocateArray(size_t count, size_t size, int flags = 0);
    inline void release(void* pointer);

    // The page-granular path, also for callers that want whole pages.
    void* allocatePages(size_t size, int flags = 0);
    void releasePages(void* pointer);
    // Bytes of a page-granular allocation.
    size_t largeSize(const void* pointer);

    // Whether address lies in a live allocation, and its start and size.
    bool findAllocation(const void* address, void** start, size_t* size);
    void* findStart(const void* address);

    // Remembers the object about to register itself as a root, so that its
    // constructor can find its extent before it is fully built.
    void setRootCache(const void* start, size_t size);

    // allocated: bytes in use; requested is always reported as 0.
    void usage(size_t* requested, size_t* allocated);
    uint32_t totalPages();

    // Index of the class that serves a request (size ≤ kLargestItem).
    static inline int classFor(size_t size);
    LockedFixedAlloc& sizeClass(int index) { return classes_[index]; }

private:
    void clearRootCache(uintptr_t start);

    GCHeap* heap_ = nullptr;
    LockedFixedAlloc classes_[kNumClasses];
    GCSpinLock rootCacheLock_;
    // Read without the lock on every release (relaxed); written under it.
    std::atomic<uintptr_t> rootCacheStart_{0};
    size_t rootCacheSize_ = 0;
    GCSpinLock largeLock_;
    uint32_t largePagesInUse_ = 0;
};

namespace detail {
// The class of each group of 8 bytes, indexed by (size + 7) / 8: the
// smallest class that holds every size of the group.
struct FixedClassTable {
    uint8_t entries[FixedHeap::kLargestItem / 8 + 1];
    constexpr FixedClassTable() : entries() {
        int c = 0;
        for (uint32_t group = 0; group <= FixedHeap::kLargestItem / 8; ++group) {
            while (FixedHeap::kClassSizes[c] < group * 8) ++c;
            entries[group] = uint8_t(c);
        }
    }
};
inline constexpr FixedClassTable kFixedClassTable;
} // namespace detail

inline int FixedHeap::classFor(size_t size) {
    return size <= 4 ? 0 : detail::kFixedClassTable.entries[(size + 7) / 8];
}

inline void* FixedHeap::allocate(size_t size, int flags) {
    if (__builtin_expect(size > kLargestItem, 0)) return allocatePages(size, flags);
    return classes_[classFor(size)].alloc(size, flags);
}

inline void FixedHeap::release(void* pointer) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    if (__builtin_expect((p & (FixedAlloc::kBlockSize - 1)) == 0, 0)) {
        if (pointer) releasePages(pointer);
        return;
    }
    if (__builtin_expect(rootCacheStart_.load(std::memory_order_relaxed) == p, 0)) clearRootCache(p);
    FixedAlloc* owner = FixedBlock::of(pointer)->owner;
    if (__builtin_expect(owner->hooksOn(), 0)) owner->reportRelease(pointer);
    owner->lockIfLocked();
    owner->putItem(pointer);
    owner->unlockIfLocked();
}

// The process-wide entry points (flags 0).
void* fixedHeapAllocate(size_t size);
void fixedHeapRelease(void* pointer);

} // namespace HXgc
