// The managed wrappers of the atom table and its weak forms.
#include "vm/core/HeapHashtable.h"

#include <new>

#include "gc/GCWeakRef.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/WeakKeyHashtable.h"
#include "vm/core/WeakValueHashtable.h"

namespace qvmplus {

namespace {
using HXgc::GCWeakRef;

// Atoms that need no weak reference: booleans, integers, doubles held in
// the word and undefined.
inline bool isPlainValue(Atom a) {
    return a == undefinedAtom || atomKind(a) == kBooleanType || atomKind(a) == kIntptrType ||
           atomIsInlineDouble(a);
}
inline Atom weakAtom(Atom a) {
    return pointerAtom(GC::weakRefFor(atomPtr(a)), kDoubleType);
}
// A stored weak atom whose referent died.
inline bool isDeadWeakAtom(Atom a) {
    return atomIsDoublePointer(a) && a >= 8 && !static_cast<GCWeakRef*>(atomPtr(a))->referent();
}
} // namespace

// ---- HeapHashtable

HeapHashtable* HeapHashtable::create(GC* gc, int32_t capacity) {
    return new (gc->allocate(sizeof(HeapHashtable), kAllocFlags)) HeapHashtable(gc, capacity);
}

HeapHashtable::~HeapHashtable() {
    ht_.destroy();
}

bool HeapHashtable::gcTrace(GC* gc, size_t) {
    gc->tracePointer(ht_.container());
    return false;
}

int32_t HeapHashtable::nextEnumIndex(int32_t index) {
    return ht_.nextEnumIndex(index);
}
void HeapHashtable::add(Atom key, Atom value, ReaderToplevel* toplevel) {
    ht_.add(key, value, toplevel);
}
Atom HeapHashtable::get(Atom key) {
    return ht_.get(key);
}
Atom HeapHashtable::remove(Atom key) {
    return ht_.remove(key);
}
bool HeapHashtable::contains(Atom key) {
    return ht_.contains(key);
}

uint64_t HeapHashtable::bytesUsed() const {
    return uint64_t(HXgc::GCBlockHeader::of(this)->size) + uint64_t(ht_.slotsAllocated()) * sizeof(Atom);
}

HeapHashtableRC* HeapHashtableRC::create(GC* gc, int32_t capacity) {
    return new (gc->allocate(sizeof(HeapHashtableRC), HeapHashtable::kAllocFlags))
        HeapHashtableRC(gc, capacity);
}

bool HeapHashtableRC::gcTrace(GC* gc, size_t) {
    gc->tracePointer(ht_.container());
    return false;
}

// ---- Weak keys

WeakKeyHashtable* WeakKeyHashtable::create(GC* gc, int32_t capacity) {
    return new (gc->allocate(sizeof(WeakKeyHashtable), kAllocFlags)) WeakKeyHashtable(gc, capacity);
}

Atom WeakKeyHashtable::weakKeyAtom(Atom key) {
    return isPlainValue(key) ? key : weakAtom(key);
}

void WeakKeyHashtable::prune() {
    Atom* a = ht_.atoms();
    for (uint32_t i = 0, c = ht_.capacity(); i < c; i += 2)
        if (isDeadWeakAtom(a[i])) ht_.removeAtSlot(i);
}

void WeakKeyHashtable::add(Atom key, Atom value, ReaderToplevel* toplevel) {
    if (ht_.put(weakKeyAtom(key), value) && ht_.isFull()) {
        prune();
        ht_.grow(toplevel);
    }
}

int32_t WeakKeyHashtable::nextEnumIndex(int32_t index) {
    int32_t j = ht_.nextEnumIndex(index);
    while (j != 0 && isDeadWeakAtom(ht_.nthEnumerableKey(j))) {
        ht_.removeAtPublicIndex(j);
        j = ht_.nextEnumIndex(j);
    }
    return j;
}

// ---- Weak values

WeakValueHashtable* WeakValueHashtable::create(GC* gc, int32_t capacity) {
    return new (gc->allocate(sizeof(WeakValueHashtable), kAllocFlags)) WeakValueHashtable(gc, capacity);
}

void WeakValueHashtable::prune() {
    Atom* a = ht_.atoms();
    for (uint32_t i = 0, c = ht_.capacity(); i < c; i += 2)
        if (a[i] != 0 && a[i] != undefinedAtom && isDeadWeakAtom(a[i + 1])) ht_.removeAtSlot(i);
}

void WeakValueHashtable::add(Atom key, Atom value, ReaderToplevel* toplevel) {
    if (ht_.put(key, isPlainValue(value) ? value : weakAtom(value)) && ht_.isFull()) {
        prune();
        ht_.grow(toplevel);
    }
}

Atom WeakValueHashtable::resolveValue(Atom key, Atom value) {
    if (!atomIsDoublePointer(value) || value < 8) return value;
    void* referent = static_cast<GCWeakRef*>(atomPtr(value))->referent();
    if (!referent) {
        remove(key);
        return undefinedAtom;
    }
    // Counted referents come back with their own kind; other referents
    // (number boxes) as numbers.
    if (HXgc::GCBlockHeader::of(referent)->counted) {
        auto* object = static_cast<HXgc::RCObject*>(referent);
        if (dynamic_cast<String*>(object)) return pointerAtom(referent, kStringType);
        if (dynamic_cast<Namespace*>(object)) return pointerAtom(referent, kNamespaceType);
        return pointerAtom(referent, kObjectType);
    }
    return pointerAtom(referent, kDoubleType);
}

} // namespace qvmplus
