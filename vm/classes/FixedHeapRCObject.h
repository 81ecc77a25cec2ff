// The base of objects that several worker threads use at once: they live
// outside every collected heap, in the system allocator, and are kept alive
// by an atomic reference count. The release that brings the count to 0
// destroys the object, on whichever thread it happens.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gc/SystemAlloc.h"

namespace qvmplus {

class FixedHeapRCObject {
public:
    FixedHeapRCObject() = default;
    FixedHeapRCObject(const FixedHeapRCObject&) = delete;
    FixedHeapRCObject& operator=(const FixedHeapRCObject&) = delete;

    // Called when the count reaches 0: every subclass says how it is freed.
    virtual void destroy() = 0;
    virtual ~FixedHeapRCObject() = default;

    void incRef() { refCount_.fetch_add(1, std::memory_order_seq_cst); }
    void decRef() {
        if (refCount_.fetch_sub(1, std::memory_order_seq_cst) == 1) destroy();
    }
    // The current count; a plain read, so only a hint while others hold it.
    int32_t refCount() const { return refCount_.load(std::memory_order_relaxed); }

    static void* operator new(size_t size) { return HXgc::systemMalloc(size); }
    static void operator delete(void* pointer) { HXgc::systemFree(pointer); }

private:
    std::atomic<int32_t> refCount_{0};
};

} // namespace qvmplus
