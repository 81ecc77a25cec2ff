// A namespace: a counted, immutable object {prefix atom, URI word, API
// version}. The URI word is the URI String's address with the kind in its
// low three bits. The core makes namespaces canonical (its namespace table)
// so that equal namespaces compare by identity; a private namespace (prefix
// the null string) is never canonical and equals only itself.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/Atom.h"

namespace qvmplus {

using HXgc::GC;

class PrintWriter;
class String;

class Namespace : public HXgc::RCObject {
public:
    enum Kind : uint32_t {
        kPublic = 0, // also package and user-defined namespaces
        kProtected = 1,
        kPackageInternal = 2,
        kPrivate = 3,
        kExplicit = 4,
        kStaticProtected = 5,
    };
    // Zeroed, pointers, finalized, counted, exactly traced.
    static constexpr uint32_t kAllocFlags = HXgc::GC::kZero | HXgc::GC::kContainsPointers |
                                            HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted |
                                            HXgc::GC::kExact;

    // A new namespace from gc. prefix: undefined for none, a String atom, or
    // the null string for a private namespace.
    static Namespace* create(HXgc::GC* gc, Atom prefix, String* uri, Kind kind, int32_t apiVersion);

    ~Namespace() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    Atom prefix() const { return prefix_; }
    String* uri() const { return reinterpret_cast<String*>(uriWord_ & ~uintptr_t(7)); }
    uintptr_t uriWord() const { return uriWord_; }
    Kind kind() const { return Kind(uriWord_ & 7); }
    int32_t apiVersion() const { return apiVersion_; }
    Atom atom() const { return pointerAtom(this, kNamespaceType); }
    size_t memorySize() const { return sizeof(Namespace); }

    // Identity when either prefix is null (private); else the same URI word
    // and API version.
    static bool equals(const Namespace* a, const Namespace* b);
    // The same URI text, whatever the prefixes and kinds.
    static bool sameUri(const Namespace* a, const Namespace* b);
    // Public kind with an empty URI.
    bool isPublicNamespace() const;
    bool isPrivate() const { return prefix_ < 4; }
    // The prefix is a non-empty interned String.
    bool hasNamedPrefix() const;
    // Writes the URI (writeString); returns the writer.
    PrintWriter& print(PrintWriter& writer) const;

    // For-in over a namespace: property 1 is the URI, 2 the prefix.
    static int32_t nextPropertyIndex(int32_t index) { return index < 2 ? index + 1 : 0; }
    Atom propertyValueAt(int32_t index) const {
        if (index == 1) return (uriWord_ & ~uintptr_t(7)) | kStringType;
        if (index == 2) return prefix_;
        return undefinedAtom;
    }

private:
    Namespace(Atom prefix, String* uri, Kind kind, int32_t apiVersion);

    Atom prefix_ = 0;
    uintptr_t uriWord_ = 0;
    int32_t apiVersion_ = 0;
};

} // namespace qvmplus
