// The name record of every property access: a local name (interned; null
// means any name), one namespace or a namespace set, and flags telling which
// parts are known only at run time. Usually built zeroed on the stack.
#pragma once

#include <cstdint>

namespace qvmplus {

class Namespace;
class NamespaceSet;
class PrintWriter;
class String;

class Multiname {
public:
    enum Flags : int32_t {
        kAttribute = 0x01,
        kQualified = 0x02,
        kRuntimeNamespace = 0x04,
        kRuntimeName = 0x08,
        kNamespaceSet = 0x10,
        kTypeParameter = 0x20,
    };

    Multiname() = default;
    // A name in one namespace (qualified when asked).
    Multiname(String* name, Namespace* ns, bool qualified = false)
        : name_(name), ns_(ns), flags_(qualified ? kQualified : 0) {}
    // An unqualified name over a namespace set.
    Multiname(String* name, NamespaceSet* set) : name_(name), ns_(set), flags_(kNamespaceSet) {}

    String* getName() const { return name_; }
    void setName(String* name) { name_ = name; }
    int32_t flags() const { return flags_; }
    void setFlags(int32_t flags) { flags_ = flags; }
    uint32_t typeParameter() const { return typeParameter_; }
    void setTypeParameter(uint32_t index) {
        typeParameter_ = index;
        flags_ |= kTypeParameter;
    }

    bool isAttribute() const { return flags_ & kAttribute; }
    bool isQualified() const { return flags_ & kQualified; }
    bool isRuntimeNamespace() const { return flags_ & kRuntimeNamespace; }
    bool isRuntimeName() const { return flags_ & kRuntimeName; }
    bool isNsset() const { return flags_ & kNamespaceSet; }
    bool isParameterizedType() const { return flags_ & kTypeParameter; }
    bool isAnyName() const { return !isRuntimeName() && !name_; }
    bool isAnyNamespace() const { return !isRuntimeNamespace() && !isNsset() && !ns_; }

    void setNamespace(Namespace* ns) {
        ns_ = ns;
        flags_ &= ~kNamespaceSet;
    }
    void setNamespaceSet(NamespaceSet* set) {
        ns_ = set;
        flags_ |= kNamespaceSet;
    }
    // The single namespace (null when a set or none).
    Namespace* singleNamespace() const { return isNsset() ? nullptr : static_cast<Namespace*>(ns_); }
    NamespaceSet* getNsset() const { return isNsset() ? static_cast<NamespaceSet*>(ns_) : nullptr; }
    // A namespace or a namespace set is present (a runtime one is not yet).
    bool hasNamespace() const { return ns_ != nullptr; }
    // Namespaces the record names: 1 for a single one, the set's count, 0
    // for none.
    int32_t namespaceCount() const;
    Namespace* namespaceAt(int32_t i) const;
    bool containsNamespace(const Namespace* ns) const;
    // Whether name is one that pattern stands for: the same attribute kind;
    // any name when pattern names none and is not qualified; else the same
    // name, and any namespace when pattern names none, else name's (first)
    // namespace is pattern's or one of pattern's set (same URI and kind).
    static bool matches(const Multiname* pattern, const Multiname* name);

    // Display modes of writeDisplay.
    enum DisplayMode { kFull = 0, kNameOnly = 1 };
    void writeDisplay(PrintWriter& writer, DisplayMode mode) const;
    // The display form of the given mode (the print writer asks for the full
    // one); returns the writer.
    PrintWriter& print(PrintWriter& writer, int32_t flags) const;

private:
    String* name_ = nullptr;
    void* ns_ = nullptr;
    int32_t flags_ = 0;
    uint32_t typeParameter_ = 0;
};

// The short display form (mode 1) used in error messages.
void writeMultinameName(PrintWriter& writer, const Multiname* m);
void writeMultinameDisplay(const Multiname* m, PrintWriter& writer, int32_t mode);
// A qualified name: the name alone for the public namespace, or with
// publicKindOnly for a namespace not of the public kind; otherwise "@" for
// an attribute, the URI, "::" and the name.
void writeNamespaceQualifiedName(PrintWriter& writer, const Namespace* ns, const String* name, bool attribute,
                                 bool publicKindOnly);
// A namespace and name pair: the name alone for the public namespace or a
// namespace not of the public kind, else URI "::" name.
void writeNamespaceNamePair(PrintWriter& writer, const Namespace* ns, const String* name);

} // namespace qvmplus
