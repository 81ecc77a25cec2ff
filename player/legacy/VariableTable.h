// The slots of a legacy object: a managed array of ScriptVariable records
// behind a header {capacity, finalize routine}. A new table's slots hold
// undefined and no name. Traced in chunks of 500 records, so that a large
// table does not stall the incremental collector.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"
#include "player/legacy/ScriptVariable.h"

namespace HXgc {
class GC;
}

namespace player {

class VariableTable : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kTraceChunk = 500;
    using FinalizeRoutine = void (*)(VariableTable* table);

    // A table of capacity slots; a size beyond 32 bits is the collector's
    // too-large abort.
    static VariableTable* create(HXgc::GC* gc, uint32_t capacity, FinalizeRoutine finalize = nullptr);
    // Calls the finalize routine, then releases the values.
    ~VariableTable() override;
    // Traces records cursor x 500 up to cursor x 500 + 499; true while
    // records remain.
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    uint32_t capacity() const { return capacity_; }
    ScriptVariable* slots() { return reinterpret_cast<ScriptVariable*>(this + 1); }
    ScriptVariable& operator[](uint32_t index) { return slots()[index]; }
    bool contains(const ScriptVariable* slot) { return slot >= slots() && slot < slots() + capacity_; }

private:
    VariableTable(uint32_t capacity, FinalizeRoutine finalize) : capacity_(capacity), finalize_(finalize) {}

    uint32_t capacity_;
    FinalizeRoutine finalize_;
};

} // namespace player
