// The inline fast paths of marking and of the write barriers. Included at
// the end of GC.h.
#pragma once

#include "gc/GC.h"

namespace HXgc {

// The count rules and the counted-slot stores, forced inline: compiled
// script code stores into counted slots inside its loops (a global holding
// the element a loop works on), where the compiler would keep a shared
// out-of-line form whose call, with the registers it makes the loop save,
// costs more than the store. The GC and RCObject members are these.
namespace counted {
[[gnu::always_inline]] inline void incrementRef(const void* object);
[[gnu::always_inline]] inline void decrementRef(const void* object);
} // namespace counted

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
    case 7:
        if (atom >= kInlineValueFloor) break;
        [[fallthrough]];
    case 1:
    case 2:
    case 3:
    case 4:
        tracePointer(reinterpret_cast<const void*>(atom & ~uintptr_t(7)));
        break;
    default:
        break;
    }
}

// ---- Write barriers

inline void GC::barrierHit(const void* container) {
    if (!marking || container == barrierPassed) return;
    GCBlockHeader* const header = GCBlockHeader::of(container);
    uint8_t& m = header->markByte(container);
    if ((m & kStateMask) == kMark) {
        m ^= kStateMask; // marked becomes queued
        requeueContainer(container);
    } else if (header->containsPointers) {
        // White or queued: only the marker's scan of it makes it black.
        barrierPassed = container;
    }
}

inline void GC::barrierStore(const void* container, void* slot, const void* value) {
    barrierHit(container);
    *static_cast<const void**>(slot) = value;
}

namespace counted {
// GC::barrierStoreRC.
[[gnu::always_inline]] inline void storeRC(GC* gc, const void* container, void* slot, const void* value) {
    gc->barrierHit(container);
    auto* s = static_cast<const void**>(slot);
    const uintptr_t old = reinterpret_cast<uintptr_t>(*s);
    if (old > 7) decrementRef(reinterpret_cast<const void*>(old & ~uintptr_t(7)));
    *s = value;
    if (reinterpret_cast<uintptr_t>(value) > 7) incrementRef(value);
}
// The same for a slot that only ever holds an untagged pointer or null, so
// neither the old value nor the new one needs its tag tested.
[[gnu::always_inline]] inline void storePlainRC(GC* gc, const void* container, void* slot,
                                                const void* value) {
    gc->barrierHit(container);
    auto* s = static_cast<const void**>(slot);
    if (const void* const old = *s) decrementRef(old);
    *s = value;
    if (value) incrementRef(value);
}
} // namespace counted

inline void GC::barrierStoreRC(const void* container, void* slot, const void* value) {
    counted::storeRC(this, container, slot, value);
}

inline bool GC::isCountedObject(const void* object) {
    return reinterpret_cast<uintptr_t>(object) > 7 && GCBlockHeader::of(object)->counted;
}

inline void GC::barrierStoreMixed(const void* container, void* slot, const void* value) {
    barrierHit(container);
    auto* s = static_cast<const void**>(slot);
    const void* old = *s;
    *s = value;
    if (isCountedObject(value)) RCObject::incrementRef(value);
    if (isCountedObject(old)) RCObject::decrementRef(old);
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
    return (kind >= 1 && kind <= 4) || (kind == 7 && atom < GC::kInlineValueFloor);
}
inline const void* atomPointer(uintptr_t atom) {
    return reinterpret_cast<const void*>(atom & ~uintptr_t(7));
}
} // namespace detail

namespace detail {
// The count changes of an atom slot's store, old released, new retained.
inline void storeCountedAtom(uintptr_t* slot, uintptr_t atom, const void* target) {
    const uintptr_t old = *slot;
    if (atomCarriesPointer(old))
        if (const void* p = atomPointer(old); p && GCBlockHeader::of(p)->counted) RCObject::decrementRef(p);
    *slot = atom;
    if (target && GCBlockHeader::of(target)->counted) RCObject::incrementRef(target);
}
} // namespace detail

inline void GC::slotBarrierStoreAtomIn(const void* container, uintptr_t* slot, uintptr_t atom) {
    const void* target = detail::atomCarriesPointer(atom) ? detail::atomPointer(atom) : nullptr;
    if (target) collectorOf(container)->barrierHit(container);
    detail::storeCountedAtom(slot, atom, target);
}

inline void GC::slotBarrierStoreAtom(uintptr_t* slot, uintptr_t atom) {
    const void* target = detail::atomCarriesPointer(atom) ? detail::atomPointer(atom) : nullptr;
    if (target) {
        GC* gc = collectorOf(target);
        if (gc->marking)
            if (const void* container = gc->findObjectStart(slot)) gc->barrierHit(container);
    }
    detail::storeCountedAtom(slot, atom, target);
}

namespace detail {
// The counted object an atom refers to, or null.
inline const void* countedReferent(uintptr_t atom) {
    uintptr_t kind = atom & 7;
    if (kind < 1 || kind > 3 || atom < 8) return nullptr;
    const void* p = atomPointer(atom);
    return GCBlockHeader::of(p)->counted ? p : nullptr;
}
} // namespace detail

inline void GC::barrierStoreAtomInit(const void* container, uintptr_t* slot, uintptr_t atom) {
    if (const void* r = detail::countedReferent(atom)) RCObject::incrementRef(r);
    if (detail::atomCarriesPointer(atom)) barrierHit(container);
    *slot = atom;
}

namespace counted {
// GC::barrierStoreAtom.
[[gnu::always_inline]] inline void storeAtom(GC* gc, const void* container, uintptr_t* slot, uintptr_t atom) {
    if (const void* old = detail::countedReferent(*slot)) decrementRef(old);
    if (const void* r = detail::countedReferent(atom)) incrementRef(r);
    if (detail::atomCarriesPointer(atom)) gc->barrierHit(container);
    *slot = atom;
}
} // namespace counted

inline void GC::barrierStoreAtom(const void* container, uintptr_t* slot, uintptr_t atom) {
    counted::storeAtom(this, container, slot, atom);
}

inline void GC::clearAtomSlot(uintptr_t* slot) {
    if (const void* old = detail::countedReferent(*slot)) RCObject::decrementRef(old);
    *slot = 0;
}

// Releases each counted atom of n slots and stores 0 in each.
inline void clearAtomArray(uintptr_t* atoms, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) GC::clearAtomSlot(&atoms[i]);
}

// Releases each counted atom of n slots and leaves the null atom 1 in each.
inline void releaseAtomArray(uintptr_t* atoms, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (const void* old = detail::countedReferent(atoms[i])) RCObject::decrementRef(old);
        atoms[i] = 1;
    }
}

} // namespace HXgc
