// A byte sink that lives in the collected heap and that a PrintWriter writes
// through (the player's console is one). The writer holds it through the
// collector's barrier, never owns it and never releases it.
#pragma once

#include <cstddef>

#include "gc/GCFinalizedObject.h"

namespace qvmplus {

class GCOutputStream : public HXgc::GCFinalizedObject {
public:
    // Writes a NUL-terminated text.
    virtual void write(const char* text) = 0;
    // Writes count bytes.
    virtual void writeN(const char* bytes, size_t count) = 0;
};

} // namespace qvmplus
