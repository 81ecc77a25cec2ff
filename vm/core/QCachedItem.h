// The base of data the VM can rebuild at any time (type bindings, type
// metadata, method signatures). Its owner refers to it weakly; a QCache
// keeps a bounded number of items alive through the next-item links.
#pragma once

#include "gc/GC.h"
#include "gc/GCTraceableBase.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

class QCachedItem : public HXgc::GCTraceableBase {
public:
    // Derived classes trace next first (this tracer), then their own fields.
    QVM_TRACE_FIELDS(HXgc::GCTraceableBase, next)

    // The following item of the cache that holds this one, or null.
    QCachedItem* next = nullptr;
};

} // namespace qvmplus
