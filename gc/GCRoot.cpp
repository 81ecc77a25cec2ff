#include "gc/GCRoot.h"

#include "gc/GCInternal.h"

namespace HXgc {

void* GCRoot::operator new(size_t size) {
    FixedHeap& fixed = GCHeap::instance()->fixedHeap();
    void* memory = fixed.allocate(size);
    fixed.setRootCache(memory, size);
    return memory;
}

// Releasing clears the root cache when it still names this object.
void GCRoot::operator delete(void* pointer) {
    GCHeap::instance()->fixedHeap().release(pointer);
}

GCRoot::GCRoot(GC* gc, bool exact) : start_(nullptr), sizeAndFlags_(exact ? uint32_t(kExactRoot) : 0u) {
    void* start = nullptr;
    size_t size = 0;
    if (GCHeap* heap = GCHeap::instance(); heap && heap->fixedHeap().findAllocation(this, &start, &size)) {
        start_ = start;
        sizeAndFlags_ |= uint32_t(size) & ~kFlagBits;
    }
    if (gc) registerWith(gc);
}

GCRoot::GCRoot(GC* gc, const void* start, uint32_t size, bool stackMemory, bool exact)
    : start_(start), sizeAndFlags_((size & ~kFlagBits) | (stackMemory ? uint32_t(kStackMemory) : 0u) |
                                   (exact ? uint32_t(kExactRoot) : 0u)) {
    if (gc) registerWith(gc);
}

GCRoot::~GCRoot() {
    destroy();
}

namespace {
// The thread inside the collector makes what the mark stack still holds of
// the root harmless in place. Any other thread leaves the mark stack alone:
// the marker scans a root piece only while its root is registered and
// covers it, which it checks under the root lock.
void invalidatePieces(GC* gc, GCRoot* root) {
    // Ownership first: the marker writes the sentinel under the root lock,
    // which this unlocked read would race with on any other thread.
    if (gc && gc->isOwnedByCurrentThread() && root->sentinel)
        gc->markStack.clearRootSentinel(static_cast<GCMarkStack::Word*>(root->sentinel), root);
}
} // namespace

void GCRoot::destroy() {
    invalidatePieces(collector_, this);
    if (collector_) {
        GCAcquireSpinlock hold(collector_->rootLock);
        sentinel = nullptr;
        start_ = nullptr;
        sizeAndFlags_ &= kFlagBits;
    } else {
        sentinel = nullptr;
        start_ = nullptr;
        sizeAndFlags_ &= kFlagBits;
    }
    unregister();
}

void GCRoot::setRange(const void* start, uint32_t size) {
    invalidatePieces(collector_, this);
    auto apply = [&] {
        sentinel = nullptr;
        start_ = start;
        sizeAndFlags_ = (size & ~kFlagBits) | (sizeAndFlags_ & kFlagBits);
    };
    if (collector_) {
        GCAcquireSpinlock hold(collector_->rootLock);
        apply();
    } else {
        apply();
    }
}

void GCRoot::registerWith(GC* gc) {
    collector_ = gc;
    gc->addRoot(this);
}

void GCRoot::unregister() {
    if (!collector_) return;
    collector_->removeRoot(this);
    collector_ = nullptr;
}

} // namespace HXgc
