// The scope that enters a collector for its lifetime. It is also an unwind
// object of the heap's out-of-memory abort: the abort calls unwind(), which
// abandons a half-done collection and releases the collector, so that the
// scope's destructor, passed by the abort's exception, finds nothing to do.
#pragma once

#include "gc/AbortUnwindObject.h"

namespace HXgc {

class GC;

class GCAutoEnter : public AbortUnwindObject {
public:
    enum EntryType {
        kNormal = 0, // waits for the collector
        kTry = 1,    // gives up at once when another thread holds it
    };

    // Enters nothing when gc is null or already the thread's current
    // collector, or (kTry) when the collector is held.
    explicit GCAutoEnter(GC* gc, EntryType type = kNormal);
    ~GCAutoEnter() override;

    void unwind() override;
    // Leaves before the scope ends; the destructor then does nothing.
    void leave(bool doWork);
    bool entered() const { return gc != nullptr; }

    // The collector this scope entered (null when none), and the thread's
    // current collector before the entry, restored on leaving.
    GC* gc = nullptr;
    GC* previousGC = nullptr;
};

} // namespace HXgc
