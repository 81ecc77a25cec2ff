// The hash index of a legacy object's slots, made once the object has more
// than 7 slots: open addressing over a power-of-two bucket array of slot
// numbers (-1 empty, -2 deleted), keyed by the folded name, so that
// case-insensitive lookups find a name's twins in the same probe sequence.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"

namespace HXgc {
class GC;
}

namespace player {

class StringRep16;
class VariableTable;

class VariableIndex : public HXgc::GCFinalizedObject {
public:
    static constexpr int32_t kEmpty = -1;
    static constexpr int32_t kDeleted = -2;

    // Room for at least capacity buckets (a power of two, at least 2);
    // null when the allocation fails.
    static VariableIndex* create(HXgc::GC* gc, uint32_t capacity);
    ~VariableIndex() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The slot number of name in table, or -1.
    int32_t find(VariableTable* table, StringRep16* name, bool caseSensitive) const;
    // Enters slot (whose name is set); grows first when three quarters
    // and more are used.
    void insert(VariableTable* table, int32_t slot);
    // Marks name's bucket deleted.
    void remove(VariableTable* table, StringRep16* name);
    // Every bucket empty again.
    void clear();

    uint32_t capacity() const { return capacity_; }
    uint32_t used() const { return used_; }
    uint32_t deleted() const { return deleted_; }

private:
    VariableIndex(uint32_t capacity, int32_t* buckets) : capacity_(capacity), buckets_(buckets) {}
    // The bucket where name stops: its slot's, or the empty one (inline in
    // VariableTable.cpp, its only user).
    inline uint32_t probe(VariableTable* table, StringRep16* name, bool caseSensitive) const;
    void grow(VariableTable* table);

    uint32_t capacity_;
    int32_t* buckets_;
    uint32_t used_ = 0;
    uint32_t deleted_ = 0;
};

} // namespace player
