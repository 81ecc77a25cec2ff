// An ordered set of namespaces, the namespace part of an unqualified
// multiname. The count word holds count << 1, with bit 0 set when one of the
// namespaces is the public namespace; the namespaces follow, each holding a
// count (released when the set dies).
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"

namespace qvmplus {

class Namespace;
class PrintWriter;

class NamespaceSet : public HXgc::GCFinalizedObject {
public:
    // Room for count namespaces (at least one), all null.
    static NamespaceSet* create(HXgc::GC* gc, int32_t count);
    ~NamespaceSet() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    int32_t count() const { return int32_t(countWord_ >> 1); }
    bool containsAnyPublicNamespace() const { return countWord_ & 1; }
    void setContainsAnyPublicNamespace() { countWord_ |= 1; }
    Namespace* nsAt(int32_t i) const { return namespaces()[i]; }
    // Stores entry i (counted, through the barrier). Whoever adds the
    // public namespace also sets the mark above.
    void setNs(int32_t i, Namespace* ns);
    bool contains(const Namespace* ns) const;
    // "{", the members separated by "," ("public" for a public namespace,
    // the URI otherwise), "}"; returns the writer.
    PrintWriter& print(PrintWriter& writer) const;

private:
    explicit NamespaceSet(int32_t count) : countWord_(uint32_t(count) << 1) {}
    Namespace** namespaces() const {
        return reinterpret_cast<Namespace**>(const_cast<NamespaceSet*>(this) + 1);
    }

    uint32_t countWord_;
};

} // namespace qvmplus
