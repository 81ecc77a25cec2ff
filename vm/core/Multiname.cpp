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
    if (isNsset()) return getNsset()->nsAt(i);
    return i == 0 ? singleNamespace() : nullptr;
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
