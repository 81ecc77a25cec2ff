// The element helpers of the traced lists. Each fixes how an element enters
// a slot known to hold nothing (initial store), replaces a live element
// (overwrite), leaves the list (release) and is read back. Every store goes
// through the collector's write barrier with the storage as container;
// moves and reversals go through the collector's bulk operations, which
// re-queue a marked large storage and never touch counts.
#pragma once

#include <cstring>

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "vm/core/Atom.h"
#include "vm/core/TracedListData.h"

namespace qvmplus {

template <class E>
struct TracedListHelperBase {
    using Storage = TracedListData<E>;
    static constexpr bool kManaged = true;

    static Storage* create(GC* gc, uint32_t n) { return Storage::create(gc, n); }
    static GC* collector(const Storage* s) { return s->collector(); }
    static uint32_t capacity(const Storage* s) { return s->capacity(); }
    static uint32_t storageSize(const Storage* s) { return s->allocationSize(); }
    // Freed at once, not left to the collector.
    static void releaseStorage(Storage* s) { s->collector()->free(s); }
    // The storage is new and may be unmarked while the list's owner is
    // already marked: the store goes through the barrier when the field
    // lies inside a managed object.
    static void storeListPointer(Storage** field, Storage* s) { GC::slotBarrierStore(field, s); }

    static void move(Storage* s, uint32_t to, uint32_t from, uint32_t count) {
        if (count)
            s->collector()->movePointers(s, Storage::offsetOf(to), Storage::offsetOf(from), count, true);
    }
    static void copyBits(Storage* to, const Storage* from, uint32_t count) {
        if (count) std::memcpy(static_cast<void*>(to->entries()), from->entries(), size_t(count) * sizeof(E));
    }
    static void reverse(Storage* s, uint32_t length) {
        s->collector()->reversePointers(s, Storage::offsetOf(0), length);
    }
    static bool isZero(const Storage* s, uint32_t i) { return s->entries()[i] == E(); }
    // Empties slots without a barrier: writing zero hides nothing.
    static void zeroRange(Storage* s, uint32_t from, uint32_t to) {
        if (to > from) std::memset(static_cast<void*>(s->entries() + from), 0, size_t(to - from) * sizeof(E));
    }
};

// Managed pointers.
template <class T>
struct GCListHelper : TracedListHelperBase<void*> {
    using Value = T*;
    static T* load(const Storage* s, uint32_t i) { return static_cast<T*>(s->entries()[i]); }
    static void storeInitial(Storage* s, uint32_t i, T* v) {
        s->collector()->barrierStore(s, &s->entries()[i], v);
    }
    static void storeOver(Storage* s, uint32_t i, T* v) { storeInitial(s, i, v); }
    static void clearRange(Storage* s, uint32_t from, uint32_t to) { zeroRange(s, from, to); }
    static bool equal(T* a, T* b) { return a == b; }
};

// Pointers to counted objects: the list holds one count per entry.
template <class T>
struct RCListHelper : TracedListHelperBase<HXgc::RCObject*> {
    using Value = T*;
    static T* load(const Storage* s, uint32_t i) { return static_cast<T*>(s->entries()[i]); }
    static void storeInitial(Storage* s, uint32_t i, T* v) {
        if (!v) return;
        s->collector()->barrierHit(s);
        HXgc::RCObject::incrementRef(v);
        s->entries()[i] = v;
    }
    static void storeOver(Storage* s, uint32_t i, T* v) {
        s->collector()->barrierStoreRC(s, &s->entries()[i], static_cast<HXgc::RCObject*>(v));
    }
    static void clearRange(Storage* s, uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) GC::clearRCSlot(&s->entries()[i]);
    }
    static bool equal(T* a, T* b) { return a == b; }
};

// Weak references: the slot holds the element's GCWeakRef; reads give its
// referent (null once collected).
template <class T>
struct WeakRefListHelper : TracedListHelperBase<HXgc::GCWeakRef*> {
    using Value = T*;
    static T* load(const Storage* s, uint32_t i) {
        HXgc::GCWeakRef* ref = s->entries()[i];
        return ref ? static_cast<T*>(ref->referent()) : nullptr;
    }
    static void storeInitial(Storage* s, uint32_t i, T* v) {
        s->collector()->barrierStore(s, &s->entries()[i], v ? GC::weakRefFor(v) : nullptr);
    }
    static void storeOver(Storage* s, uint32_t i, T* v) { storeInitial(s, i, v); }
    static void clearRange(Storage* s, uint32_t from, uint32_t to) { zeroRange(s, from, to); }
    static bool equal(T* a, T* b) { return a == b; }
    static bool isLive(const Storage* s, uint32_t i) {
        HXgc::GCWeakRef* ref = s->entries()[i];
        return ref && ref->referent();
    }
};

// Atoms: counted kinds hold a count; released slots hold the null atom 1.
struct AtomListHelper : TracedListHelperBase<Atom> {
    using Value = Atom;
    static Atom load(const Storage* s, uint32_t i) { return s->entries()[i]; }
    static void storeInitial(Storage* s, uint32_t i, Atom v) {
        s->collector()->barrierStoreAtomInit(s, &s->entries()[i], v);
    }
    static void storeOver(Storage* s, uint32_t i, Atom v) {
        s->collector()->barrierStoreAtom(s, &s->entries()[i], v);
    }
    static void clearRange(Storage* s, uint32_t from, uint32_t to) {
        if (to > from) HXgc::releaseAtomArray(s->entries() + from, int32_t(to - from));
    }
    static bool equal(Atom a, Atom b) { return a == b; }
};

} // namespace qvmplus
