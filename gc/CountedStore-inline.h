// The counted-slot stores of GC::barrierStoreRC and GC::barrierStoreAtom
// with their count rules (RCObject::incrementRef, decrementRef), forced
// inline. Compiled script code stores into counted slots inside its loops
// (a global holding the element a loop works on), where the compiler keeps
// the shared forms out of line and the call, with the registers it makes
// the loop save, costs more than the store. The rules are the same as
// those in GC-inline.h and RCObject-inline.h and must stay so.
#pragma once

#include "gc/GC.h"

namespace HXgc::counted {

[[gnu::always_inline]] inline void incrementRef(const void* object) {
    uint32_t& word = RCObject::compositeOf(object);
    uint32_t w = word;
    if (w == 0 || (w & RCObject::kSticky)) return;
    w += 1;
    if ((w & RCObject::kCountMask) == RCObject::kCountSticky) {
        word = w | RCObject::kSticky;
        return;
    }
    word = w;
    if (w & RCObject::kInTable)
        GCBlockHeader::of(object)->gc->zct.remove(static_cast<RCObject*>(const_cast<void*>(object)));
}

[[gnu::always_inline]] inline void decrementRef(const void* object) {
    uint32_t& word = RCObject::compositeOf(object);
    const uint32_t w = word;
    if (w == 0 || (w & RCObject::kSticky) || (w & RCObject::kCountMask) == 1) return;
    word = w - 1;
    if ((w & RCObject::kCountMask) == 2)
        GCBlockHeader::of(object)->gc->zct.add(static_cast<RCObject*>(const_cast<void*>(object)));
}

// GC::barrierStoreRC.
[[gnu::always_inline]] inline void storeRC(GC* gc, const void* container, void* slot, const void* value) {
    gc->barrierHit(container);
    auto* s = static_cast<const void**>(slot);
    const uintptr_t old = reinterpret_cast<uintptr_t>(*s);
    if (old > 7) decrementRef(reinterpret_cast<const void*>(old & ~uintptr_t(7)));
    *s = value;
    if (reinterpret_cast<uintptr_t>(value) > 7) incrementRef(value);
}

// GC::barrierStoreAtom.
[[gnu::always_inline]] inline void storeAtom(GC* gc, const void* container, uintptr_t* slot, uintptr_t atom) {
    if (const void* old = detail::countedReferent(*slot)) decrementRef(old);
    if (const void* r = detail::countedReferent(atom)) incrementRef(r);
    if (detail::atomCarriesPointer(atom)) gc->barrierHit(container);
    *slot = atom;
}

} // namespace HXgc::counted
