#include "gc/GCRoot.h"

#include "gc/GC.h"

namespace HXgc {

GCRoot::GCRoot(GC* gc, const void* start, uint32_t size, bool stackMemory, bool exact)
    : start_(start), sizeAndFlags_((size & ~kFlagBits) | (stackMemory ? uint32_t(kStackMemory) : 0u) | (exact ? uint32_t(kExactRoot) : 0u)) {
    if (gc) registerWith(gc);
}

GCRoot::~GCRoot() {
    // A sentinel on the mark stack is invalidated by the marker's own root
    // handling; this only drops the record.
    sentinel = nullptr;
    start_ = nullptr;
    sizeAndFlags_ &= kFlagBits;
    unregister();
}

void GCRoot::setRange(const void* start, uint32_t size) {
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
