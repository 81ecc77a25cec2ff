// The temporary stack: scratch arrays of managed values for the duration of
// a call, in zero-filled system-memory segments that are stack-memory roots,
// taken and given back in stack order.
#include <new>

#include "gc/GCInternal.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

GC::RCRootSegment::RCRootSegment(GC* gc, void* memory, uint32_t size)
    : GCRoot(gc, memory, size, true, false), memory(memory), memorySize(size) {
    nextSegment = gc->rcSegments;
    if (nextSegment) nextSegment->prevSegment = this;
    gc->rcSegments = this;
}

void* GC::allocRCRoot(uint32_t size) {
    if (size > 0xFFFFFFFFu - 8) GCHeap::abortObjectTooLarge();
    char* block = static_cast<char*>(systemMalloc(size_t(size) + 8, kSystemZero));
    char* memory = block + 8;
    FixedHeap& fixed = heap->fixedHeap();
    void* place = fixed.allocate(sizeof(RCRootSegment));
    fixed.setRootCache(place, sizeof(RCRootSegment));
    auto* root = new (place) RCRootSegment(this, memory, size);
    *reinterpret_cast<RCRootSegment**>(block) = root;
    return memory;
}

void GC::freeRCRoot(void* memory) {
    char* block = static_cast<char*>(memory) - 8;
    auto* root = *reinterpret_cast<RCRootSegment**>(block);
    if (rcSegments == root) rcSegments = root->nextSegment;
    if (root->prevSegment) root->prevSegment->nextSegment = root->nextSegment;
    if (root->nextSegment) root->nextSegment->prevSegment = root->prevSegment;
    root->~RCRootSegment();
    heap->fixedHeap().release(root);
    systemFree(block);
}

void* GC::pushTempStack(uint32_t size, TempStackCookie& cookie) {
    cookie.gc = this;
    cookie.savedTop = tempTop;
    if (size > 0xFFFFFFFFu - 7) GCHeap::abortObjectTooLarge();
    uint32_t n = (size + 7) & ~7u;
    if (tempSegment && uintptr_t(tempSegment->end - tempTop) >= n) {
        char* top = tempTop;
        tempTop += n;
        return top;
    }
    uint32_t m = n > kMinTempSegment ? n : kMinTempSegment;
    char* memory = static_cast<char*>(allocRCRoot(m));
    auto* record = static_cast<TempSegment*>(systemMalloc(sizeof(TempSegment)));
    *record = TempSegment{memory, memory + m, nullptr, tempSegment};
    if (tempSegment) tempSegment->savedTop = tempTop;
    tempSegment = record;
    tempTop = memory + n;
    return memory;
}

void GC::popTempStackSegments(char* savedTop) {
    // The oldest segment stays: a top that lies in no segment of the chain
    // (another collector's cookie) pops everything newer and goes no further.
    while (tempSegment->previous && !(tempSegment->start <= savedTop && savedTop <= tempSegment->end)) {
        TempSegment* record = tempSegment;
        freeRCRoot(record->start);
        tempSegment = record->previous;
        tempTop = tempSegment->savedTop;
        tempSegment->savedTop = nullptr;
        systemFree(record);
    }
}

void GC::releaseTempStack() {
    while (tempSegment) {
        TempSegment* record = tempSegment;
        freeRCRoot(record->start);
        tempSegment = record->previous;
        systemFree(record);
    }
    tempTop = nullptr;
}

} // namespace HXgc
