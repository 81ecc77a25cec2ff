// Keeps one managed object alive from unmanaged code (GC::lockObject until
// GC::unlockObject). Locks are managed objects themselves, linked from the
// collector's objectLocks list, which the root scan traces.
#pragma once

#include "gc/GCTraceableBase.h"

namespace HXgc {

class GCObjectLock : public GCTraceableBase {
public:
    explicit GCObjectLock(const void* object) : object(object) {}
    ~GCObjectLock() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    const void* object;
    GCObjectLock* previous = nullptr;
    GCObjectLock* next = nullptr;
};

} // namespace HXgc
