#include "vm/core/Multiname.h"

#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"

namespace qvmplus {

int32_t Multiname::namespaceCount() const {
    if (isNsset()) return ns_ ? getNsset()->count() : 0;
    return ns_ ? 1 : 0;
}

Namespace* Multiname::namespaceAt(int32_t i) const {
    if (isNsset()) return ns_ && i >= 0 && i < getNsset()->count() ? getNsset()->nsAt(i) : nullptr;
    return i == 0 ? singleNamespace() : nullptr;
}

namespace {
// The same URI and the same kind.
bool sameNamespace(const Namespace* a, const Namespace* b) {
    if (a == b) return true;
    if (!a || !b || a->kind() != b->kind()) return false;
    return a->uri() == b->uri() || (a->uri() && b->uri() && String::equals(a->uri(), b->uri()));
}
} // namespace

bool Multiname::matches(const Multiname* pattern, const Multiname* name) {
    const Multiname& p = *pattern;
    if (name && p.isAttribute() != name->isAttribute()) return false;
    if (!p.isRuntimeName() && !p.name_ && !p.isQualified()) return true;
    if (!p.isRuntimeName() && p.name_ && (!name || p.name_ != name->name_)) return false;
    if (!p.isRuntimeNamespace() && !p.isNsset() && !p.ns_) return true;
    if (!name) return false;
    const Namespace* ns = name->namespaceAt(0);
    if (!p.isNsset()) return sameNamespace(p.singleNamespace(), ns);
    for (int32_t i = 0; i < p.namespaceCount(); i++)
        if (sameNamespace(p.namespaceAt(i), ns)) return true;
    return false;
}

bool Multiname::containsNamespace(const Namespace* ns) const {
    if (isNsset()) return ns_ && getNsset()->contains(ns);
    return ns_ == ns;
}

void Multiname::writeDisplay(PrintWriter& writer, DisplayMode mode) const {
    writeMultinameDisplay(this, writer, mode);
}

namespace {
void writeName(PrintWriter& writer, const Multiname* m) {
    if (m->isRuntimeName())
        writer.writeCString("[]");
    else if (!m->getName())
        writer.writeCString("*");
    else
        writer.writeString(m->getName());
}
void writeAttributeMark(PrintWriter& writer, const Multiname* m) {
    if (m->isAttribute()) writer.writeCString("@");
}
} // namespace

void writeMultinameDisplay(const Multiname* m, PrintWriter& writer, int32_t mode) {
    if (m->isRuntimeNamespace()) {
        writeAttributeMark(writer, m);
        writer.writeCString("[]::");
        writeName(writer, m);
        return;
    }
    if (!m->isNsset() && !m->singleNamespace()) {
        writeAttributeMark(writer, m);
        writer.writeCString("*::");
        writeName(writer, m);
        return;
    }
    if (m->isQualified() && m->namespaceCount() == 1) {
        const Namespace* ns = m->namespaceAt(0);
        if (ns && ns->isPublicNamespace()) {
            writeAttributeMark(writer, m);
        } else {
            writer.writeString(ns ? ns->uri() : nullptr);
            writer.writeCString("::");
            writeAttributeMark(writer, m);
        }
        writeName(writer, m);
        return;
    }
    if (mode == Multiname::kFull) {
        writeAttributeMark(writer, m);
        writer.writeCString("{");
        for (int32_t i = 0, n = m->namespaceCount(); i < n; ++i) {
            if (i) writer.writeCString(",");
            const Namespace* ns = m->namespaceAt(i);
            if (ns && ns->isPublicNamespace())
                writer.writeCString("public");
            else
                writer.writeString(ns ? ns->uri() : nullptr);
        }
        writer.writeCString("}::");
    }
    writeName(writer, m);
}

void writeMultinameName(PrintWriter& writer, const Multiname* m) {
    writeMultinameDisplay(m, writer, Multiname::kNameOnly);
}

void writeNamespaceQualifiedName(PrintWriter& writer, const Namespace* ns, const String* name, bool attribute,
                                 bool publicKindOnly) {
    if (ns->isPublicNamespace() || (publicKindOnly && ns->kind() != Namespace::kPublic)) {
        writer.writeString(name);
        return;
    }
    if (attribute) writer.writeCString("@");
    writer.writeString(ns->uri());
    writer.writeCString("::");
    writer.writeString(name);
}

void writeNamespaceNamePair(PrintWriter& writer, const Namespace* ns, const String* name) {
    if (ns->isPublicNamespace() || ns->kind() != Namespace::kPublic) {
        writer.writeString(name);
        return;
    }
    writer.writeString(ns->uri());
    writer.writeCString("::");
    writer.writeString(name);
}

PrintWriter& Multiname::print(PrintWriter& writer, int32_t flags) const {
    writeMultinameDisplay(this, writer, flags);
    return writer;
}

} // namespace qvmplus
