// The root of managed classes that have a destructor run by the sweep or an
// exact trace. The object must start with this base (its vtable is the
// object's first word): the sweep runs the destructor of a dead object whose
// mark byte has the finalize flag through it.
#pragma once

#include <cstddef>

namespace HXgc {

class GC;

class GCTraceableBase {
public:
    virtual ~GCTraceableBase() = default;
    // Reports the object's pointer fields to the marker; cursor counts the
    // slices of a large object. True while more remains after this slice.
    virtual bool gcTrace(GC* gc, size_t cursor) {
        (void)gc;
        (void)cursor;
        return false;
    }
};

} // namespace HXgc
