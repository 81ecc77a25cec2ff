// The VM's open-addressed map from atoms to atoms, two words embedded in a
// managed object (a script object's dynamic properties, a HeapHashtable,
// other VM objects). The first word holds the address of the managed atom
// container and three flags; the second the count of used entry slots
// (live entries plus deleted markers) and the capacity exponent.
//
// Slots come in pairs, key then value. Key 0 marks an empty slot and key 4
// (undefined) a deleted entry: neither is ever a key. The hash is the atom
// itself (bits 3-30 pick the entry), so string keys must be interned.
//
// Enumeration visits the integer keys first, then every other key, each
// pass in slot order; public enumeration indexes run 1, 2, 3, … and 0
// means none. A two-slot cache behind the table makes a walk linear.
#pragma once

#include <bit>
#include <cstdint>

#include "gc/GC.h"
#include "gc/GCTraceableBase.h"
#include "vm/core/Atom.h"

namespace qvmplus {

using HXgc::GC;
class ReaderToplevel;

class InlineHashtable {
public:
    // The managed array behind a table: a vtable and the atom slots (two
    // more when the enumeration cache exists).
    class AtomContainer : public HXgc::GCTraceableBase {
    public:
        static constexpr uint32_t kSlice = 500;
        // slots atoms, zero-filled; a byte size past 32 bits is the
        // too-large abort.
        static AtomContainer* create(GC* gc, uint32_t slots);
        Atom* atoms() { return reinterpret_cast<Atom*>(this + 1); }
        // Traces the power-of-two table of atoms (never the two cache
        // slots), 500 atoms per call.
        bool gcTrace(GC* gc, size_t cursor) override;
    };

    // Flag bits of the first word.
    static constexpr uintptr_t kDontEnumBit = 1;     // keys carry a not-enumerable mark in bit 0
    static constexpr uintptr_t kHasDeletedItems = 2; // a removal happened since the last grow
    static constexpr uintptr_t kHasIterIndex = 4;    // the enumeration cache follows the table
    static constexpr uintptr_t kFlagMask = 7;

    static constexpr uint32_t kMaxSlots = 0x8000000;
    static constexpr uint32_t kCountMask = 0x7FFFFFF;
    static constexpr uint32_t kIntegerPass = 0x80000000u; // position bit of the integer-key pass

    // Gives a zeroed table (or one with only flag bits set) storage for at
    // least wanted entries: 2 × the next power of two ≥ max(wanted, 2) slots.
    void initialize(GC* gc, int32_t wanted);
    // Releases the atoms, frees the container and zeroes both words.
    void destroy();

    // The slot where the probe for key stops: its own, or the empty slot
    // that ends the probe.
    uint32_t find(Atom key, const Atom* atoms, uint32_t capacity) const {
        const Atom m = keyMask();
        const Atom x = key & m;
        uint32_t i = uint32_t((key & 0x7FFFFFF8) >> 2) & (capacity - 1);
        Atom a;
        for (uint32_t k = 0; (a = atoms[i] & m) != 0 && a != x; ++k) i = (i + 16 + 2 * k) & (capacity - 2);
        return i;
    }
    uint32_t findString(const void* string, const Atom* atoms, uint32_t capacity) const {
        return find(pointerAtom(string, kStringType), atoms, capacity);
    }

    Atom get(Atom key) const {
        const Atom* a = atoms();
        const uint32_t s = find(key, a, capacity());
        return a[s] == key ? a[s + 1] : undefinedAtom;
    }
    bool contains(Atom key) const;
    // Stores without growing; true when key was new.
    bool put(Atom key, Atom value);
    bool isFull() const { return 5 * (count() + 1) >= 2 * capacity(); }
    void add(Atom key, Atom value, ReaderToplevel* toplevel = nullptr);
    // Rehashes into new storage: the same size when deleted markers exist,
    // else double.
    void grow(ReaderToplevel* toplevel);
    Atom remove(Atom key);
    void removeAtSlot(uint32_t slot);
    void removeAtPublicIndex(int32_t index);

    bool isEnumerable(Atom key) const;
    void setEnumerable(Atom key, bool enumerable);
    int32_t nextEnumIndex(int32_t index);
    Atom nthEnumerableKey(int32_t index) const;
    Atom nthEnumerableValue(int32_t index) const;
    uint32_t publicIndexToSlot(int32_t index) const;
    Atom* ensureEnumerationCache();

    void setContainer(AtomContainer* container);
    uint32_t rehashInto(const Atom* oldAtoms, uint32_t oldCapacity, Atom* newAtoms,
                        uint32_t newCapacity) const;

    // ---- State

    AtomContainer* container() const { return reinterpret_cast<AtomContainer*>(atomsAndFlags_ & ~kFlagMask); }
    Atom* atoms() const { return reinterpret_cast<Atom*>(container() + 1); }
    uint32_t capacity() const {
        const uint32_t e = size_ >> 27;
        return e ? 1u << (e - 1) : 0;
    }
    uint32_t count() const { return size_ & kCountMask; }
    // The count-and-exponent word, and the least such word of a table whose
    // capacity takes in the pair at slot: a capacity test in one compare.
    uint32_t sizeWord() const { return size_; }
    static constexpr uint32_t sizeWordHolding(uint32_t slot) {
        return uint32_t(std::bit_width(slot) + 1) << 27;
    }
    uintptr_t flags() const { return atomsAndFlags_ & kFlagMask; }
    bool hasDeletedItems() const { return atomsAndFlags_ & kHasDeletedItems; }
    bool hasIterIndex() const { return atomsAndFlags_ & kHasIterIndex; }
    // Set once, right after initialisation, by the owner of a script
    // object's dynamic-property table.
    void setDontEnumSupport() { atomsAndFlags_ |= kDontEnumBit; }
    Atom keyMask() const { return (atomsAndFlags_ & kDontEnumBit) ? ~Atom(1) : ~Atom(0); }
    GC* collector() const { return GC::collectorOf(container()); }
    // Slots the container holds: the table plus the cache slots.
    uint32_t slotsAllocated() const { return capacity() + (hasIterIndex() ? 2 : 0); }

private:
    friend struct InlineHashtableTestAccess;
    void setCount(uint32_t n) { size_ = (size_ & ~kCountMask) | (n & kCountMask); }
    void setCapacityExponent(uint32_t slots);
    uint32_t positionOf(int32_t index) const;
    void deleteSlotPair(Atom* atoms, uint32_t slot);

    uintptr_t atomsAndFlags_ = 0;
    uint32_t size_ = 0;
};

} // namespace qvmplus
