#include "gc/GCRoot.h"

#include "gc/GC.h"

namespace HXgc {

void* GCRoot::operator new(size_t size) {
    FixedHeap& fixed = GCHeap::instance()->fixedHeap();
    void* memory = fixed.allocate(size);
    fixed.setRootCache(memory, size);
    return memory;
}

// Releasing clears the root cache when it still names this object.
void GCRoot::operator delete(void* pointer) { GCHeap::instance()->fixedHeap().release(pointer); }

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
    : start_(start), sizeAndFlags_((size & ~kFlagBits) | (stackMemory ? uint32_t(kStackMemory) : 0u) | (exact ? uint32_t(kExactRoot) : 0u)) {
    if (gc) registerWith(gc);
}

GCRoot::~GCRoot() { destroy(); }

void GCRoot::destroy() {
    // What the mark stack still holds of this root must never be read.
    if (sentinel && collector_)
        collector_->markStack.clearRootSentinel(static_cast<GCMarkStack::Word*>(sentinel), this);
    sentinel = nullptr;
    start_ = nullptr;
    sizeAndFlags_ &= kFlagBits;
    unregister();
}

void GCRoot::setRange(const void* start, uint32_t size) {
    if (sentinel && collector_)
        collector_->markStack.clearRootSentinel(static_cast<GCMarkStack::Word*>(sentinel), this);
    sentinel = nullptr;
    start_ = start;
    sizeAndFlags_ = (size & ~kFlagBits) | (sizeAndFlags_ & kFlagBits);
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

}  // namespace HXgc
