// The names a block's pools decode to: namespaces, namespace sets and
// multinames. These are the reader's own shapes, keyed by text; canonical
// namespaces are kept by the LoaderCore so that equal namespaces are one
// object and compare by identity.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvmplus {

struct QbcNamespace {
    enum Kind : uint8_t {
        kPublic = 0,
        kProtected = 1,
        kPackageInternal = 2,
        kPrivate = 3,
        kExplicit = 4,
        kStaticProtected = 5,
    };
    std::string uri;
    Kind kind = kPublic;
    int32_t apiVersion = 0;
};

struct QbcNamespaceSet {
    std::vector<const QbcNamespace*> members;
    // One member is the public namespace with the empty URI.
    bool containsPublic = false;
};

struct QbcMultiname {
    enum Flags : uint32_t {
        kAttribute = 0x01,
        kQualified = 0x02,
        kRuntimeNamespace = 0x04,
        kRuntimeName = 0x08,
        kNamespaceSet = 0x10,
        kTypeParameter = 0x20,
    };
    // The name; hasName false means any name.
    std::string_view name;
    bool hasName = false;
    const QbcNamespace* ns = nullptr;
    const QbcNamespaceSet* nsset = nullptr;
    uint32_t flags = 0;
    uint32_t typeParameter = 0;  // multiname index of a typename's parameter

    bool isAttribute() const { return flags & kAttribute; }
    bool isQualified() const { return flags & kQualified; }
    bool isRuntime() const { return flags & (kRuntimeNamespace | kRuntimeName); }
    bool isNamespaceSet() const { return flags & kNamespaceSet; }
    bool isParameterized() const { return flags & kTypeParameter; }
    bool hasNamespace() const { return isNamespaceSet() ? nsset != nullptr : ns != nullptr; }
    size_t namespaceCount() const { return isNamespaceSet() ? (nsset ? nsset->members.size() : 0) : (ns ? 1 : 0); }
    const QbcNamespace* namespaceAt(size_t i) const { return isNamespaceSet() ? nsset->members[i] : ns; }

    // "*" without a name; URI "." name for a name in a non-empty namespace.
    std::string displayName() const;
};

}  // namespace qvmplus
