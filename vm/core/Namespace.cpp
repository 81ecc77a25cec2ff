#include "vm/core/Namespace.h"

#include <new>

#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"

namespace qvmplus {

using HXgc::GC;

Namespace* Namespace::create(GC* gc, Atom prefix, String* uri, Kind kind, int32_t apiVersion) {
    return new (gc->allocate(sizeof(Namespace), kAllocFlags)) Namespace(prefix, uri, kind, apiVersion);
}

Namespace::Namespace(Atom prefix, String* uri, Kind kind, int32_t apiVersion) : apiVersion_(apiVersion) {
    GC* gc = GC::collectorOf(this);
    gc->barrierStoreAtomInit(this, &prefix_, prefix);
    gc->barrierHit(this);
    if (uri) RCObject::incrementRef(uri);
    uriWord_ = reinterpret_cast<uintptr_t>(uri) | kind;
}

Namespace::~Namespace() {
    if (String* u = uri()) RCObject::decrementRef(u);
    uriWord_ = 0;
    apiVersion_ = 0;
    GC::clearAtomSlot(&prefix_);
}

bool Namespace::gcTrace(GC* gc, size_t) {
    gc->traceAtom(prefix_);
    gc->tracePointer(uri());
    return false;
}

bool Namespace::equals(const Namespace* a, const Namespace* b) {
    if (a == b) return true;
    if (!a || !b || a->prefix_ < 4 || b->prefix_ < 4) return false;
    return a->uriWord_ == b->uriWord_ && a->apiVersion_ == b->apiVersion_;
}

bool Namespace::sameUri(const Namespace* a, const Namespace* b) {
    return a->uri() == b->uri() || String::equals(a->uri(), b->uri());
}

bool Namespace::isPublicNamespace() const {
    String* u = uri();
    return kind() == kPublic && u && u->length() == 0;
}

bool Namespace::hasNamedPrefix() const {
    if (!atomIsString(prefix_)) return false;
    const auto* p = static_cast<const String*>(atomPtr(prefix_));
    return p->isInterned() && p->length() > 0;
}

PrintWriter& Namespace::print(PrintWriter& writer) const {
    return writer.writeString(uri());
}

} // namespace qvmplus
