#include "player/foundation/FixedMalloc.h"

#include <cstring>

#include "gc/FixedHeap.h"
#include "player/foundation/FatalError.h"

namespace player {

namespace {

HXgc::FixedHeap& fixedHeap() {
    HXgc::FixedHeap* heap = HXgc::FixedHeap::instance();
    if (!heap) fatalError("fixed-size allocation without a heap");
    return *heap;
}

bool isPageGranular(const void* pointer) {
    return (reinterpret_cast<uintptr_t>(pointer) & (HXgc::FixedAlloc::kBlockSize - 1)) == 0;
}

} // namespace

void* fixedMalloc(size_t size) {
    return fixedHeap().allocate(size == 0 ? 1 : size);
}

void* fixedCalloc(size_t count, size_t size) {
    if (count == 0 || size == 0) return fixedHeap().allocate(1, HXgc::kFixedZero);
    return fixedHeap().allocateArray(count, size, HXgc::kFixedZero);
}

void* fixedRealloc(void* pointer, size_t size) {
    void* fresh = fixedMalloc(size);
    if (!pointer) return fresh;
    size_t oldSize =
        isPageGranular(pointer) ? fixedHeap().largeSize(pointer) : HXgc::FixedBlock::of(pointer)->itemSize;
    std::memcpy(fresh, pointer, size < oldSize ? size : oldSize);
    fixedFree(pointer);
    return fresh;
}

void fixedFree(void* pointer) {
    if (pointer) fixedHeap().release(pointer);
}

void* fixedAllocAlloc(size_t count, size_t size) {
    return fixedCalloc(count, size);
}

void* fixedAllocRealloc(void* pointer, size_t size) {
    return fixedRealloc(pointer, size);
}

void fixedAllocFree(void* pointer) {
    fixedFree(pointer);
}

} // namespace player
