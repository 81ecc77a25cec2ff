// Namespaces made by the core, API version marks and the version and
// default XML namespace of the running code.
#include <atomic>

#include "vm/core/CodeContext.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/String.h"

namespace qvmplus {

namespace {
bool isNameStart(char16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool isNameUnit(char16_t c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 0xB7;
}
} // namespace

bool QvmCore::isValidXmlName(const String* s) {
    if (!s || s->length() == 0 || !isNameStart(s->codeUnitAt(0))) return false;
    for (int32_t i = 1; i < s->length(); ++i)
        if (!isNameUnit(s->codeUnitAt(i))) return false;
    return true;
}

Namespace* QvmCore::makeNamespace(Atom prefix, String* uri, uint32_t kind, int32_t version) {
    return Namespace::create(gc(), prefix, uri, Namespace::Kind(kind), version);
}

// An empty URI gets the empty-string prefix, any other none.
static Atom defaultPrefixFor(QvmCore* core, String* uri) {
    return uri && uri->length() == 0 ? core->kstr_empty->atom() : undefinedAtom;
}

Namespace* QvmCore::newNamespace(String* uri, uint32_t kind) {
    return makeNamespace(defaultPrefixFor(this, uri), uri, kind,
                         kind == Namespace::kPublic ? kApiVmInternal : 0);
}

Namespace* QvmCore::newNamespaceForApi(String* uri, uint32_t kind, int32_t version) {
    return makeNamespace(defaultPrefixFor(this, uri), uri, kind, apiVersionFor(version, apiSeries_));
}

Namespace* QvmCore::namespaceFromAtom(Atom a, uint32_t kind) {
    const int32_t version = currentApiVersion();
    if (atomIsNamespace(a)) {
        auto* ns = static_cast<Namespace*>(atomPtr(a));
        return makeNamespace(ns->prefix(), ns->uri(), kind, version);
    }
    String* s = atomToString(a);
    const Atom prefix = s->length() == 0 ? kstr_empty->atom() : undefinedAtom;
    return makeNamespace(prefix, internStringObject(s), kind, version);
}

Namespace* QvmCore::namespaceFromPrefixAndUri(Atom prefix, Atom uri, uint32_t kind) {
    const int32_t version = currentApiVersion();
    String* u = internStringObject(atomToString(uri));
    Atom p;
    if (u->length() == 0) {
        if (prefix != undefinedAtom && atomToString(prefix)->length() != 0) return nullptr;
        p = kstr_empty->atom();
    } else if (prefix == undefinedAtom) {
        p = undefinedAtom;
    } else if (prefix == kstr_empty->atom()) {
        p = prefix;
    } else if (String* text = atomToString(prefix); isValidXmlName(text)) {
        p = internStringObject(text)->atom();
    } else {
        p = undefinedAtom;
    }
    return makeNamespace(p, u, kind, version);
}

Namespace* QvmCore::copyNamespace(Namespace* ns) {
    const Atom prefix = ns->hasNamedPrefix() ? ns->prefix() : undefinedAtom;
    String* uri = ns->uri() ? internStringObject(ns->uri()->copyForCore(this)) : nullptr;
    return makeNamespace(prefix, uri, ns->kind(), ns->apiVersion());
}

Namespace* QvmCore::versionedNamespace(Namespace* ns, int32_t version) {
    if (ns->kind() != Namespace::kPublic || !isVersionedUri(ns->uri())) return ns;
    const int32_t v = apiVersionFor(version, apiSeries_);
    if (Namespace* found = findCanonicalNamespace(ns->uriWord(), v)) return found;
    return canonicalNamespace(
        makeNamespace(defaultPrefixFor(this, ns->uri()), ns->uri(), Namespace::kPublic, v));
}

bool QvmCore::stripApiVersionMark(String** uri, int32_t* version) {
    String* s = *uri;
    if (!s || s->length() == 0) return false;
    const char16_t last = s->codeUnitAt(s->length() - 1);
    if (last < kMinVersionMark || last > kMaxVersionMark) return false;
    *version = int32_t(last - kMinVersionMark);
    *uri = s->length() == 1 ? kstr_empty : internSubstring(s, 0, s->length() - 1);
    return true;
}

int32_t QvmCore::currentApiVersion() {
    // A frame decides through the pool of its code, which the execution
    // runtime reaches; without such a frame the embedder's version holds.
    return apiVersion();
}

Namespace* QvmCore::currentPublicNamespace() {
    return publicNamespaces_->nsAt(currentApiVersion());
}

bool QvmCore::isNamespaceVisible(const Namespace* ns) {
    return ns->apiVersion() <= currentApiVersion();
}

Namespace* QvmCore::currentDefaultXmlNamespace() {
    if (!callFrames) return publicNamespace_;
    const MethodFrameOps* ops = methodFrameOps();
    for (ScriptCallFrame* f = callFrames; f; f = f->previous) {
        if (f->word >= 4 && (f->word & ScriptCallFrame::kHasDxnsBit)) return f->dxns;
        if (ops && f->isMethodFrame() && !(f->word & ScriptCallFrame::kHasDxnsBit))
            return ops->defaultXmlNamespace(f->word);
    }
    return nullptr;
}

} // namespace qvmplus
