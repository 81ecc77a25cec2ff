// A HeapHashtable whose pointer values are held through weak references.
// Reading or removing an entry whose value died removes it and gives
// undefined; adds that must grow drop every dead entry first.
#pragma once

#include "vm/core/HeapHashtable.h"

namespace qvmplus {

class WeakValueHashtable : public HeapHashtable {
public:
    static WeakValueHashtable* create(GC* gc, int32_t capacity = 2);

    void add(Atom key, Atom value, ReaderToplevel* toplevel = nullptr) override;
    Atom get(Atom key) override { return resolveValue(key, HeapHashtable::get(key)); }
    Atom remove(Atom key) override { return resolveValue(key, ht_.remove(key)); }
    bool hasWeakValues() const override { return true; }

    // Deletes the entries whose value died.
    void prune();

private:
    using HeapHashtable::HeapHashtable;
    Atom resolveValue(Atom key, Atom value);
};

} // namespace qvmplus
