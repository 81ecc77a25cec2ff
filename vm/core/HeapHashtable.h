// A managed object wrapping one atom table behind virtual operations, so
// that VM and player objects can hold a map by pointer. WeakKeyHashtable
// and WeakValueHashtable (separate headers) change how keys or values are
// held; HeapHashtableRC is a wrapper whose users work on the table itself.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "vm/core/InlineHashtable.h"

namespace qvmplus {

class ReaderToplevel;

class HeapHashtable : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kAllocFlags = GC::kZero | GC::kContainsPointers | GC::kFinalize | GC::kExact;

    static HeapHashtable* create(GC* gc, int32_t capacity = 2);
    ~HeapHashtable() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    virtual int32_t nextEnumIndex(int32_t index);
    virtual void add(Atom key, Atom value, ReaderToplevel* toplevel = nullptr);
    virtual Atom get(Atom key);
    virtual Atom remove(Atom key);
    virtual bool contains(Atom key);
    virtual bool hasWeakKeys() const { return false; }
    virtual bool hasWeakValues() const { return false; }
    // The object's allocation plus the container's atom slots.
    virtual uint64_t bytesUsed() const;

    InlineHashtable* getTable() { return &ht_; }
    const InlineHashtable* getTable() const { return &ht_; }

protected:
    HeapHashtable(GC* gc, int32_t capacity) { ht_.initialize(gc, capacity); }

    InlineHashtable ht_;
};

// The same layout without the table operations: its users work on the
// embedded table directly.
class HeapHashtableRC : public HXgc::GCFinalizedObject {
public:
    static HeapHashtableRC* create(GC* gc, int32_t capacity);
    ~HeapHashtableRC() override { ht_.destroy(); }
    bool gcTrace(GC* gc, size_t cursor) override;

    InlineHashtable* getTable() { return &ht_; }

private:
    HeapHashtableRC(GC* gc, int32_t capacity) { ht_.initialize(gc, capacity); }

    InlineHashtable ht_;
};

} // namespace qvmplus
