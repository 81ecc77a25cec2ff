// The inline fast paths of marking and of the write barriers. Included at
// the end of GC.h.
#pragma once

namespace HXgc {

// ---- Marking

inline void GC::tracePointer(const void* pointer) {
    if (!pointer) return;
    GCBlockHeader* header = GCBlockHeader::of(pointer);
    uint8_t& m = header->markByte(pointer);
    if (m & kStateMask) return;
    if (header->containsPointers) {
        m |= kQueued;
        if (!markStack.push(GCMarkStack::Word(pointer))) {
            m &= uint8_t(~kQueued);
            markStackOverflow = 1;
        }
        return;
    }
    m |= kMark;
    policy.objectsMarked[CollectionPolicy::kMarkedPlain] += 1;
    policy.bytesMarked[CollectionPolicy::kMarkedPlain] += header->size;
}

inline void GC::traceAtom(uintptr_t atom) {
    switch (atom & 7) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
        tracePointer(reinterpret_cast<const void*>(atom & ~uintptr_t(7)));
        break;
    default:
        break;
    }
}

// ---- Write barriers

inline void GC::barrierHit(const void* container) {
    if (!marking) return;
    uint8_t& m = GCBlockHeader::of(container)->markByte(container);
    if ((m & kStateMask) == kMark) {
        m ^= kStateMask;  // marked becomes queued
        requeueContainer(container);
    }
}

inline void GC::barrierStore(const void* container, void* slot, const void* value) {
    barrierHit(container);
    *static_cast<const void**>(slot) = value;
}

inline void GC::barrierStoreRC(const void* container, void* slot, const void* value) {
    barrierHit(container);
    auto* s = static_cast<const void**>(slot);
    uintptr_t old = reinterpret_cast<uintptr_t>(*s);
    if (old > 7) RCObject::decrementRef(reinterpret_cast<const void*>(old & ~uintptr_t(7)));
    *s = value;
    if (reinterpret_cast<uintptr_t>(value) > 7) RCObject::incrementRef(value);
}

inline void GC::slotBarrierStore(void* slot, const void* value) {
    if (reinterpret_cast<uintptr_t>(value) >= 8) {
        GC* gc = collectorOf(value);
        if (gc->marking)
            if (const void* container = gc->findObjectStart(slot)) gc->barrierHit(container);
    }
    *static_cast<const void**>(slot) = value;
}

inline void GC::slotBarrierStoreRCInit(void* slot, const void* value) {
    if (reinterpret_cast<uintptr_t>(value) >= 8) {
        GC* gc = collectorOf(value);
        if (gc->marking)
            if (const void* container = gc->findObjectStart(slot)) gc->barrierHit(container);
    }
    *static_cast<const void**>(slot) = value;
    if (reinterpret_cast<uintptr_t>(value) >= 8) RCObject::incrementRef(value);
}

inline void GC::slotBarrierStoreRC(void* slot, const void* value) {
    uintptr_t old = reinterpret_cast<uintptr_t>(*static_cast<const void**>(slot));
    if (reinterpret_cast<uintptr_t>(value) >= 8) {
        GC* gc = collectorOf(value);
        if (gc->marking)
            if (const void* container = gc->findObjectStart(slot)) gc->barrierHit(container);
    }
    if (old > 7) RCObject::decrementRef(reinterpret_cast<const void*>(old & ~uintptr_t(7)));
    *static_cast<const void**>(slot) = value;
    if (reinterpret_cast<uintptr_t>(value) >= 8) RCObject::incrementRef(value);
}

inline void GC::clearRCSlot(void* slot) {
    auto* s = static_cast<const void**>(slot);
    uintptr_t old = reinterpret_cast<uintptr_t>(*s);
    if (old > 7) RCObject::decrementRef(reinterpret_cast<const void*>(old & ~uintptr_t(7)));
    *s = nullptr;
}

namespace detail {
inline bool atomCarriesPointer(uintptr_t atom) {
    uintptr_t kind = atom & 7;
    return (kind >= 1 && kind <= 4) || kind == 7;
}
inline const void* atomPointer(uintptr_t atom) { return reinterpret_cast<const void*>(atom & ~uintptr_t(7)); }
}  // namespace detail

inline void GC::slotBarrierStoreAtom(uintptr_t* slot, uintptr_t atom) {
    uintptr_t old = *slot;
    const void* target = detail::atomCarriesPointer(atom) ? detail::atomPointer(atom) : nullptr;
    if (target) {
        GC* gc = collectorOf(target);
        if (gc->marking)
            if (const void* container = gc->findObjectStart(slot)) gc->barrierHit(container);
    }
    if (detail::atomCarriesPointer(old))
        if (const void* p = detail::atomPointer(old); p && GCBlockHeader::of(p)->counted) RCObject::decrementRef(p);
    *slot = atom;
    if (target && GCBlockHeader::of(target)->counted) RCObject::incrementRef(target);
}

}  // namespace HXgc
