// An ordered set of namespaces that a name may live in. The word after the
// vtable holds the count shifted left by one; the namespaces follow, each
// holding a count. This is the shape the object model's namespace sets grow
// from.
#pragma once

#include <cstdint>
#include <new>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "vm/core/Namespace.h"

namespace qvmplus {

class NamespaceSet : public HXgc::GCFinalizedObject {
public:
    static NamespaceSet* create(GC* gc, int32_t count) {
        void* memory =
            gc->allocateExtra(uint32_t(sizeof(NamespaceSet)), uint32_t(count) * uint32_t(sizeof(Namespace*)),
                              GC::kZero | GC::kContainsPointers | GC::kFinalize | GC::kExact);
        return new (memory) NamespaceSet(count);
    }
    ~NamespaceSet() override {
        for (int32_t i = 0; i < count(); ++i) GC::clearRCSlot(&namespaces()[i]);
    }
    bool gcTrace(GC* gc, size_t) override {
        for (int32_t i = 0; i < count(); ++i) gc->tracePointer(namespaces()[i]);
        return false;
    }

    int32_t count() const { return int32_t(countWord_ >> 1); }
    Namespace* nsAt(int32_t i) const { return namespaces()[i]; }
    void setNs(int32_t i, Namespace* ns) {
        GC::collectorOf(this)->barrierStoreRC(this, &namespaces()[i], ns);
    }

private:
    explicit NamespaceSet(int32_t count) : countWord_(uint32_t(count) << 1) {}
    Namespace** namespaces() const {
        return reinterpret_cast<Namespace**>(const_cast<NamespaceSet*>(this) + 1);
    }

    uint32_t countWord_;
};

} // namespace qvmplus
