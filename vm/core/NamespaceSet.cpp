#include "vm/core/NamespaceSet.h"

#include <new>

#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"

namespace qvmplus {

using HXgc::GC;

NamespaceSet* NamespaceSet::create(GC* gc, int32_t count) {
    const uint32_t room = count > 0 ? uint32_t(count) : 1u;
    void* memory = gc->allocateExtra(uint32_t(sizeof(NamespaceSet)), room * uint32_t(sizeof(Namespace*)),
                                     GC::kZero | GC::kContainsPointers | GC::kFinalize | GC::kExact);
    return new (memory) NamespaceSet(count);
}

NamespaceSet::~NamespaceSet() {
    for (int32_t i = 0; i < count(); ++i) GC::clearRCSlot(&namespaces()[i]);
}

bool NamespaceSet::gcTrace(GC* gc, size_t) {
    for (int32_t i = 0; i < count(); ++i) gc->tracePointer(namespaces()[i]);
    return false;
}

void NamespaceSet::setNs(int32_t i, Namespace* ns) {
    GC::collectorOf(this)->barrierStoreRC(this, &namespaces()[i], ns);
}

bool NamespaceSet::contains(const Namespace* ns) const {
    for (int32_t i = 0; i < count(); ++i)
        if (namespaces()[i] == ns) return true;
    return false;
}

PrintWriter& NamespaceSet::print(PrintWriter& writer) const {
    writer.writeCString("{");
    for (int32_t i = 0; i < count(); ++i) {
        if (i) writer.writeCString(",");
        const Namespace* ns = nsAt(i);
        if (ns && ns->isPublicNamespace())
            writer.writeCString("public");
        else
            writer.writeNamespace(ns); // an entry not filled in yet prints "null"
    }
    return writer.writeCString("}");
}

} // namespace qvmplus
