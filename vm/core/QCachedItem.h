// The base of data the VM can rebuild at any time (type bindings, type
// metadata, method signatures). Its owner refers to it weakly; a QCache
// keeps a bounded number of items alive through the next-item links.
#pragma once

#include "gc/GC.h"
#include "gc/GCTraceableBase.h"

namespace qvmplus {

class QCachedItem : public HXgc::GCTraceableBase {
public:
    // Derived classes trace next first, then their own fields.
    bool gcTrace(HXgc::GC* gc, size_t) override {
        gc->tracePointer(next);
        return false;
    }

    // The following item of the cache that holds this one, or null.
    QCachedItem* next = nullptr;
};

} // namespace qvmplus
