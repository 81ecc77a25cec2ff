// A name with the namespace or namespace set it is looked up in. The shape
// the object model's multinames grow from: the name, the namespace (or set)
// and the flags word, and namespace i of either form.
#pragma once

#include <cstdint>

#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"

namespace qvmplus {

class String;

class Multiname {
public:
    static constexpr uint32_t kNamespaceSet = 0x10;

    Multiname(String* name, Namespace* ns) : name_(name), ns_(ns), flags_(0) {}
    Multiname(String* name, NamespaceSet* set) : name_(name), ns_(set), flags_(kNamespaceSet) {}

    String* getName() const { return name_; }
    bool isNsset() const { return flags_ & kNamespaceSet; }
    NamespaceSet* getNsset() const { return static_cast<NamespaceSet*>(ns_); }
    int32_t namespaceCount() const { return isNsset() ? getNsset()->count() : 1; }
    Namespace* namespaceAt(int32_t i) const {
        return isNsset() ? getNsset()->nsAt(i) : static_cast<Namespace*>(ns_);
    }

private:
    String* name_;
    void* ns_;
    uint32_t flags_;
};

} // namespace qvmplus
