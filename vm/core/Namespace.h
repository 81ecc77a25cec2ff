// A namespace: a counted object holding a prefix atom, the URI word (the
// interned URI String with the namespace kind in bits 0-2) and an API
// version. This is the base the object model's namespaces grow from: the
// fields, their counted stores and the value operations the containers and
// strings can answer (the core's interned property names and printing come
// with the object model).
#pragma once

#include <cstdint>
#include <new>

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"

namespace qvmplus {

using HXgc::GC;
class Namespace : public HXgc::RCObject {
public:
    enum Kind : uint32_t {
        kPublic = 0,
        kProtected = 1,
        kPackageInternal = 2,
        kPrivate = 3,
        kExplicit = 4,
        kStaticProtected = 5,
    };
    static constexpr uint32_t kAllocFlags = GC::kReferenceCounted | GC::kContainsPointers | GC::kFinalize;

    static Namespace* create(GC* gc, Atom prefix, String* uri, Kind kind, int32_t apiVersion) {
        auto* ns = new (gc->allocate(sizeof(Namespace), kAllocFlags)) Namespace();
        ns->init(prefix, uri, kind, apiVersion);
        return ns;
    }
    ~Namespace() override {
        GC::clearAtomSlot(&prefix_);
        setUriWord(0);
    }

    void init(Atom prefix, String* uri, Kind kind, int32_t apiVersion) {
        GC::collectorOf(this)->barrierStoreAtomInit(this, &prefix_, prefix);
        apiVersion_ = apiVersion;
        setUri(uri, kind);
    }
    void setUri(String* uri, Kind kind) { setUriWord(reinterpret_cast<uintptr_t>(uri) | kind); }

    Atom prefix() const { return prefix_; }
    uintptr_t uriWord() const { return uri_; }
    String* uri() const { return reinterpret_cast<String*>(uri_ & ~uintptr_t(7)); }
    Kind kind() const { return Kind(uri_ & 7); }
    int32_t apiVersion() const { return apiVersion_; }

    // Without a prefix only the same object is equal; otherwise URI words
    // and API versions decide.
    static bool equals(const Namespace* a, const Namespace* b) {
        if (a->prefix_ < 4 || b->prefix_ < 4) return a == b;
        return a->uri_ == b->uri_ && a->apiVersion_ == b->apiVersion_;
    }

    // The prefix is a non-empty interned String.
    bool hasNamedPrefix() const {
        if (atomKind(prefix_) != kStringType || prefix_ < 4) return false;
        const String* p = static_cast<const String*>(atomPtr(prefix_));
        return p->isInterned() && p->length() > 0;
    }
    // Public kind with the empty URI.
    bool isPublicNamespace() const { return kind() == kPublic && uri() && uri()->length() == 0; }

    // For-in over a namespace: property 1 is the URI, 2 the prefix.
    static int32_t nextPropertyIndex(int32_t index) { return index < 2 ? index + 1 : 0; }
    Atom propertyValueAt(int32_t index) const {
        if (index == 1) return (uri_ & ~uintptr_t(7)) | kStringType;
        if (index == 2) return prefix_;
        return undefinedAtom;
    }

private:
    Namespace() = default;
    // The URI String is counted; the word carries the kind in its low bits.
    void setUriWord(uintptr_t word) {
        GC::collectorOf(this)->barrierHit(this);
        const uintptr_t old = uri_;
        if (word >= 8) HXgc::RCObject::incrementRef(reinterpret_cast<void*>(word & ~uintptr_t(7)));
        uri_ = word;
        if (old >= 8) HXgc::RCObject::decrementRef(reinterpret_cast<void*>(old & ~uintptr_t(7)));
    }

    Atom prefix_ = 0;
    uintptr_t uri_ = 0;
    int32_t apiVersion_ = 0;
};

} // namespace qvmplus
