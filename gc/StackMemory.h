// A root over memory used like a stack: scanned only in the stack-memory
// pass of marking (the final phase rescans it), with a size that a subclass
// may override to report only the part in use.
#pragma once

#include "gc/GCRoot.h"

namespace HXgc {

class StackMemory : public GCRoot {
public:
    StackMemory(GC* gc, const void* start, uint32_t size, bool exact = false)
        : GCRoot(gc, start, size, true, exact) {}
    uint32_t scanSize() const override { return size(); }
};

} // namespace HXgc
