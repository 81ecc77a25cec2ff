// Weak references: one GCWeakRef per object, kept in the collector's table
// from object address to its reference, cleared by the sweep when the object
// dies and at once when it is freed explicitly.
#include "gc/GCWeakRef.h"

#include "gc/GCInternal.h"

namespace HXgc {

void* GCWeakRef::referent() const {
    void* r = referent_;
    if (!r) return nullptr;
    GC* gc = GC::collectorOf(r);
    // Read by a presweep hook: the object is wanted after all. The sweep
    // marks it and everything it reaches before anything dies.
    if (gc->collecting && gc->presweep && !GC::isMarked(r)) gc->tracePointer(r);
    return r;
}

GCWeakRef* GC::weakRefFor(const void* object) {
    GC* gc = collectorOf(object);
    if (uintptr_t found = gc->weakRefTable.get(reinterpret_cast<uintptr_t>(object)))
        return reinterpret_cast<GCWeakRef*>(found);
    if (gc->collecting && !isMarked(object)) return gc->sharedNullWeakRef();
    auto* ref = static_cast<GCWeakRef*>(gc->allocate(sizeof(GCWeakRef), 0));
    ref->referent_ = const_cast<void*>(object);
    gc->weakRefTable.put(reinterpret_cast<uintptr_t>(object), reinterpret_cast<uintptr_t>(ref));
    setHasWeakRef(object, true);
    return ref;
}

void GC::setHasWeakRef(const void* object, bool on) {
    uint8_t& m = GCBlockHeader::of(object)->markByte(object);
    if (on) {
        m |= kHasWeakRef;
        if ((reinterpret_cast<uintptr_t>(object) & 4095) != GCLargeAlloc::kObjectOffset)
            GCBlock::of(object)->blockFlags |= kBlockHasWeakRef;
    } else {
        m &= uint8_t(~kHasWeakRef);
    }
}

void GC::removeWeakRef(const void* object, bool mayShrink) {
    uintptr_t found = weakRefTable.remove(reinterpret_cast<uintptr_t>(object), mayShrink);
    if (found) reinterpret_cast<GCWeakRef*>(found)->referent_ = nullptr;
    setHasWeakRef(object, false);
}

void GC::clearDeadWeakRefs() {
    PointerHashtable::Entry* entries = weakRefTable.entries();
    if (!entries) return;
    for (uint32_t i = 0; i < weakRefTable.capacity(); ++i) {
        if (entries[i].key < 2) continue;
        auto* ref = reinterpret_cast<GCWeakRef*>(entries[i].value);
        void* r = ref->referent_;
        if (!r || isMarked(r)) {
            // The reference lives as long as its referent.
            uint8_t& m = GCBlockHeader::of(ref)->markByte(ref);
            m = uint8_t((m & ~kStateMask) | kMark);
        } else {
            removeWeakRef(r, false);
        }
    }
    if (5u * weakRefTable.live() < weakRefTable.capacity()) weakRefTable.resize(true);
}

} // namespace HXgc
