// A HeapHashtable whose pointer keys are held through weak references, so
// that the table does not keep them alive. Boolean and integer keys are
// kept as they are. Entries whose key died stay (and count) until an add
// must grow the table or an enumeration reaches them; enumeration never
// yields them.
#pragma once

#include "vm/core/HeapHashtable.h"

namespace qvmplus {

class WeakKeyHashtable : public HeapHashtable {
public:
    static WeakKeyHashtable* create(GC* gc, int32_t capacity = 2);

    int32_t nextEnumIndex(int32_t index) override;
    void add(Atom key, Atom value, ReaderToplevel* toplevel = nullptr) override;
    Atom get(Atom key) override { return HeapHashtable::get(weakKeyAtom(key)); }
    Atom remove(Atom key) override { return HeapHashtable::remove(weakKeyAtom(key)); }
    bool contains(Atom key) override { return HeapHashtable::contains(weakKeyAtom(key)); }
    bool hasWeakKeys() const override { return true; }

    // The stored form of a key: the referent's weak reference tagged 7.
    static Atom weakKeyAtom(Atom key);
    // Deletes the entries whose key died.
    void prune();

private:
    using HeapHashtable::HeapHashtable;
};

} // namespace qvmplus
