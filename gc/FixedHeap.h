// The process-wide allocator for memory that is not collected: requests of
// up to 2,032 bytes from 41 size classes, larger ones as whole heap pages.
// It is embedded in the GCHeap.
#pragma once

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
    static const uint16_t kClassSizes[kNumClasses];

    FixedHeap() = default;
    FixedHeap(const FixedHeap&) = delete;
    FixedHeap& operator=(const FixedHeap&) = delete;

    static FixedHeap* instance();

    // Gives the classes their sizes and publishes the instance.
    void init(GCHeap* heap);
    // Gives every page back to the heap and clears the instance.
    void destroy();

    // flags: kFixedZero, kFixedCanFail. Null only with kFixedCanFail.
    void* allocate(size_t size, int flags = 0);
    // count × size; a product beyond 32 bits is the too-large abort.
    void* allocateArray(size_t count, size_t size, int flags = 0);
    void release(void* pointer);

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
    static int classFor(size_t size);
    LockedFixedAlloc& sizeClass(int index) { return classes_[index]; }

private:
    GCHeap* heap_ = nullptr;
    LockedFixedAlloc classes_[kNumClasses];
    GCSpinLock rootCacheLock_;
    uintptr_t rootCacheStart_ = 0;
    size_t rootCacheSize_ = 0;
    GCSpinLock largeLock_;
    uint32_t largePagesInUse_ = 0;
};

// The process-wide entry points (flags 0).
void* fixedHeapAllocate(size_t size);
void fixedHeapRelease(void* pointer);

}  // namespace HXgc
