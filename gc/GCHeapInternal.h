// Shared by the heap's implementation files only.
#pragma once

#include "gc/GCHeap.h"

namespace HXgc {

// Whether the calling thread holds the heap lock; the out-of-memory abort
// releases the lock only when its own thread holds it.
extern thread_local bool tHoldsHeapLock;

// Holds the heap lock for a scope. The abort releases the lock before its
// exception passes, so the scope releases only what is still held.
class HeapLockScope {
public:
    explicit HeapLockScope(GCHeap* heap) : heap_(heap) { heap_->lock(); }
    ~HeapLockScope() { release(); }
    void release() {
        if (heap_ && tHoldsHeapLock) heap_->unlock();
        heap_ = nullptr;
    }
    HeapLockScope(const HeapLockScope&) = delete;
    HeapLockScope& operator=(const HeapLockScope&) = delete;

private:
    GCHeap* heap_;
};

constexpr size_t kPage = GCHeap::kBlockSize;

} // namespace HXgc
