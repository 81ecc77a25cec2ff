// Walks the used slots of a legacy object over its whole table, forwards or
// backwards, skipping empty slots. Hidden variables are returned too; the
// caller tests their flag.
#pragma once

#include <cstdint>

namespace player {

class ScriptObject;
class ScriptVariable;
class VariableTable;

class VariableIterator {
public:
    VariableIterator(ScriptObject* object, bool backwards = false);
    // The next used slot, or null at the end.
    ScriptVariable* next();

private:
    int64_t index_;
    int64_t end_;
    int32_t step_;
    VariableTable* table_;
};

} // namespace player
