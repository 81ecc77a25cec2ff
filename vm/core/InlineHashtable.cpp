// The atom hash table: probing, growth, removal and enumeration.
#include "vm/core/InlineHashtable.h"

#include <cstring>
#include <new>

#include "vm/core/VerifyError.h"

namespace qvmplus {

namespace {

inline bool isIntegerKey(Atom key) {
    return atomKind(key) == kIntptrType;
}
} // namespace

// ---- Container

InlineHashtable::AtomContainer* InlineHashtable::AtomContainer::create(GC* gc, uint32_t slots) {
    const uint64_t extra = uint64_t(slots) * sizeof(Atom);
    if (extra > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
    void* memory = gc->allocateExtra(uint32_t(sizeof(AtomContainer)), uint32_t(extra),
                                     GC::kZero | GC::kContainsPointers | GC::kExact);
    return new (memory) AtomContainer();
}

bool InlineHashtable::AtomContainer::gcTrace(GC* gc, size_t cursor) {
    const uint32_t slots =
        uint32_t((HXgc::GCBlockHeader::of(this)->size - sizeof(AtomContainer)) / sizeof(Atom));
    // The largest power of two of slot pairs: the cache slots stay out.
    uint32_t pairs = slots / 2;
    while (pairs & (pairs - 1)) pairs &= pairs - 1;
    const uint32_t traced = pairs * 2;
    const uint64_t from = uint64_t(cursor) * kSlice;
    if (from >= traced) return false;
    const uint64_t end = from + kSlice;
    const uint32_t to = uint32_t(end < traced ? end : traced);
    Atom* a = atoms();
    for (uint32_t i = uint32_t(from); i < to; ++i) gc->traceAtom(a[i]);
    return end < traced;
}

// ---- Storage

void InlineHashtable::setCapacityExponent(uint32_t slots) {
    const uint32_t e = uint32_t(__builtin_ctz(slots)) + 1;
    size_ = (size_ & kCountMask) | (e << 27);
}

void InlineHashtable::initialize(GC* gc, int32_t wanted) {
    uint32_t e = 2;
    while (int64_t(e) < int64_t(wanted)) e <<= 1;
    const uint32_t slots = 2 * e;
    if (slots > kMaxSlots) HXgc::GC::abortObjectTooLarge();
    setCapacityExponent(slots);
    setContainer(AtomContainer::create(gc, slots + (hasIterIndex() ? 2 : 0)));
}

void InlineHashtable::setContainer(AtomContainer* container) {
    // The table's holder is found from the collector's page map; a table
    // outside managed memory (a root, the stack) needs no barrier.
    GC::slotBarrierStore(&atomsAndFlags_,
                         reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(container) | flags()));
}

void InlineHashtable::destroy() {
    AtomContainer* c = container();
    if (c) {
        GC* gc = GC::collectorOf(c);
        if (gc->sampler) gc->sampler->recordDeallocation(this, 0);
        HXgc::clearAtomArray(atoms(), capacity());
        gc->free(c);
    }
    atomsAndFlags_ = 0;
    size_ = 0;
}

// ---- Probing

bool InlineHashtable::contains(Atom key) const {
    const Atom* a = atoms();
    const uint32_t s = find(key, a, capacity());
    return (a[s] & keyMask()) == key;
}

bool InlineHashtable::put(Atom key, Atom value) {
    AtomContainer* c = container();
    GC* gc = GC::collectorOf(c);
    Atom* a = c->atoms();
    const uint32_t s = find(key, a, capacity());
    if ((a[s] & keyMask()) == (key & keyMask())) {
        gc->barrierStoreAtom(c, &a[s + 1], value);
        return false;
    }
    gc->barrierStoreAtom(c, &a[s], key);
    setCount(count() + 1);
    gc->barrierStoreAtom(c, &a[s + 1], value);
    return true;
}

void InlineHashtable::add(Atom key, Atom value, ReaderToplevel* toplevel) {
    if (put(key, value) && isFull()) grow(toplevel);
}

uint32_t InlineHashtable::rehashInto(const Atom* oldAtoms, uint32_t oldCapacity, Atom* newAtoms,
                                     uint32_t newCapacity) const {
    uint32_t copied = 0;
    for (uint32_t i = 0; i < oldCapacity; i += 2) {
        const Atom k = oldAtoms[i];
        if (k == 0 || k == undefinedAtom) continue;
        const uint32_t s = find(k, newAtoms, newCapacity);
        newAtoms[s] = k;
        newAtoms[s + 1] = oldAtoms[i + 1];
        ++copied;
    }
    return copied;
}

void InlineHashtable::grow(ReaderToplevel* toplevel) {
    const uint32_t c = capacity();
    uint32_t n = c;
    if (!hasDeletedItems()) n = c < 2 ? 4 : 2 * c;
    if (n > kMaxSlots) {
        if (toplevel) toplevel->raiseError(VerifyError::kError, kOutOfMemoryError, {});
        HXgc::GC::abortObjectTooLarge();
    }
    AtomContainer* old = container();
    GC* gc = GC::collectorOf(old);
    const bool cache = hasIterIndex();
    AtomContainer* fresh = AtomContainer::create(gc, n + (cache ? 2 : 0));
    Atom* from = old->atoms();
    Atom* to = fresh->atoms();
    if (cache) {
        to[n] = from[c];
        to[n + 1] = from[c + 1];
    }
    // References move from the old container to the new one: no counts.
    const uint32_t copied = rehashInto(from, c, to, n);
    gc->free(old);
    atomsAndFlags_ &= ~kHasDeletedItems;
    setContainer(fresh);
    setCapacityExponent(n);
    setCount(copied);
    if (gc->sampler) gc->sampler->storageChanged(this);
}

void InlineHashtable::deleteSlotPair(Atom* a, uint32_t slot) {
    GC::clearAtomSlot(&a[slot]);
    GC::clearAtomSlot(&a[slot + 1]);
    a[slot] = undefinedAtom;
    a[slot + 1] = undefinedAtom;
    atomsAndFlags_ |= kHasDeletedItems;
}

Atom InlineHashtable::remove(Atom key) {
    Atom* a = atoms();
    const uint32_t s = find(key, a, capacity());
    if ((a[s] & keyMask()) != (key & keyMask())) return undefinedAtom;
    const Atom old = a[s + 1];
    deleteSlotPair(a, s);
    return old;
}

void InlineHashtable::removeAtSlot(uint32_t slot) {
    deleteSlotPair(atoms(), slot);
}

// ---- Not-enumerable marks

bool InlineHashtable::isEnumerable(Atom key) const {
    const Atom* a = atoms();
    const uint32_t s = find(key, a, capacity());
    if (atomsAndFlags_ & kDontEnumBit) return (a[s] & ~Atom(1)) == key && !(a[s] & 1);
    return a[s] == key;
}

void InlineHashtable::setEnumerable(Atom key, bool enumerable) {
    if (!(atomsAndFlags_ & kDontEnumBit)) return;
    Atom* a = atoms();
    const uint32_t s = find(key, a, capacity());
    if ((a[s] & ~Atom(1)) == key) a[s] = (a[s] & ~Atom(1)) | (enumerable ? 0 : 1);
}

// ---- Enumeration

Atom* InlineHashtable::ensureEnumerationCache() {
    if (hasIterIndex()) return atoms();
    AtomContainer* old = container();
    GC* gc = GC::collectorOf(old);
    const uint32_t c = capacity();
    AtomContainer* fresh = AtomContainer::create(gc, c + 2);
    std::memcpy(fresh->atoms(), old->atoms(), size_t(c) * sizeof(Atom));
    gc->free(old);
    atomsAndFlags_ |= kHasIterIndex;
    setContainer(fresh);
    return fresh->atoms();
}

uint32_t InlineHashtable::publicIndexToSlot(int32_t index) const {
    const uint32_t c = capacity();
    if (index <= 0) return c + 1;
    const Atom* a = atoms();
    uint32_t n = uint32_t(index);
    for (uint32_t i = 0; i < c; i += 2)
        if (isIntegerKey(a[i]) && --n == 0) return i | kIntegerPass;
    const bool marks = atomsAndFlags_ & kDontEnumBit;
    for (uint32_t i = 0; i < c; i += 2) {
        const Atom k = a[i];
        if (k == 0 || k == undefinedAtom || isIntegerKey(k) || (marks && (k & 1))) continue;
        if (--n == 0) return i;
    }
    return c + 1;
}

uint32_t InlineHashtable::positionOf(int32_t index) const {
    if (hasIterIndex()) {
        const Atom* cache = atoms() + capacity();
        if (cache[0] != 0 && cache[0] == Atom(uint32_t(index))) return uint32_t(cache[1]);
    }
    return publicIndexToSlot(index);
}

Atom InlineHashtable::nthEnumerableKey(int32_t index) const {
    const uint32_t p = positionOf(index) & ~kIntegerPass;
    return p < capacity() ? atoms()[p] & keyMask() : nullStringAtom;
}

Atom InlineHashtable::nthEnumerableValue(int32_t index) const {
    const uint32_t p = positionOf(index) & ~kIntegerPass;
    return p + 1 < capacity() ? atoms()[p + 1] : undefinedAtom;
}

void InlineHashtable::removeAtPublicIndex(int32_t index) {
    const uint32_t p = positionOf(index) & ~kIntegerPass;
    if (p < capacity()) deleteSlotPair(atoms(), p);
}

int32_t InlineHashtable::nextEnumIndex(int32_t index) {
    Atom* a = ensureEnumerationCache();
    const uint32_t c = capacity();
    Atom* cache = a + c;
    auto result = [&](uint32_t i, uint32_t position) {
        cache[0] = i;
        cache[1] = position;
        return int32_t(i);
    };
    const bool marks = atomsAndFlags_ & kDontEnumBit;
    auto secondPass = [&](uint32_t from, uint32_t next) {
        for (uint32_t q = from; q < c; q += 2) {
            const Atom k = a[q];
            if (k == 0 || k == undefinedAtom || isIntegerKey(k) || (marks && (k & 1))) continue;
            return result(next, q);
        }
        return result(0, 0);
    };
    if (index == 0) {
        // One pass: the first integer key, else the first other one seen on
        // the way.
        uint32_t first = c;
        for (uint32_t q = 0; q < c; q += 2) {
            const Atom k = a[q];
            if (isIntegerKey(k)) return result(1, q | kIntegerPass);
            if (first == c && k != 0 && k != undefinedAtom && !(marks && (k & 1))) first = q;
        }
        return first < c ? result(1, first) : result(0, 0);
    }
    if (index < 0 || uint32_t(index) > c) return result(0, 0);
    const uint32_t p =
        (cache[0] != 0 && cache[0] == Atom(uint32_t(index))) ? uint32_t(cache[1]) : publicIndexToSlot(index);
    const uint32_t slot = p & ~kIntegerPass;
    if (slot >= c) return result(0, 0);
    const uint32_t next = uint32_t(index) + 1;
    if (p & kIntegerPass) {
        for (uint32_t q = slot + 2; q < c; q += 2)
            if (isIntegerKey(a[q])) return result(next, q | kIntegerPass);
        return secondPass(0, next);
    }
    return secondPass(slot + 2, next);
}

} // namespace qvmplus
