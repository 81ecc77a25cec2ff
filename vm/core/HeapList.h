// One list wrapped in a managed object, so that it can be referred to like
// any other managed object. HeapList is scanned conservatively;
// ExactHeapList traces its list exactly. Both destroy their list when the
// collector finalizes them.
#pragma once

#include <new>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

template <class L>
class HeapList : public HXgc::GCFinalizedObject {
public:
    static HeapList* create(GC* gc, uint32_t capacity) {
        void* memory = gc->allocate(sizeof(HeapList), GC::kZero | GC::kContainsPointers | GC::kFinalize);
        return new (memory) HeapList(gc, capacity);
    }
    ~HeapList() override { list.destroy(); }

    L list;

protected:
    HeapList(GC* gc, uint32_t capacity) : list(gc, capacity) {}
};

template <class L>
class ExactHeapList : public HXgc::GCFinalizedObject {
public:
    static ExactHeapList* create(GC* gc, uint32_t capacity) {
        void* memory = gc->allocate(sizeof(ExactHeapList),
                                    GC::kZero | GC::kContainsPointers | GC::kFinalize | GC::kExact);
        return new (memory) ExactHeapList(gc, capacity);
    }
    ~ExactHeapList() override { list.destroy(); }
    L list;
    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, list)

private:
    ExactHeapList(GC* gc, uint32_t capacity) : list(gc, capacity) {}
};

} // namespace qvmplus
