// A table of definitions by name: named types and the scripts that define
// names. Domains chain to a parent, which is searched first. Names are
// matched by text and namespace kind; API versions are left to the
// versioned lookup of the domain registry.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "vm/bytecode/QbcName.h"

namespace qvmplus {

class MethodInfo;
class Traits;

class DefinitionTable {
public:
    using Key = std::tuple<std::string, std::string, int>;
    static Key key(std::string_view name, const QbcNamespace* ns) {
        return Key(std::string(name), ns->uri, ns->kind);
    }

    std::map<Key, Traits*> types;
    std::map<Key, MethodInfo*> scripts;

    bool empty() const { return types.empty() && scripts.empty(); }
    Traits* findType(std::string_view name, const QbcNamespace* ns) const {
        auto it = types.find(key(name, ns));
        return it == types.end() ? nullptr : it->second;
    }
};

class Domain {
public:
    explicit Domain(Domain* parent = nullptr) : parent_(parent) {}
    Domain* parent() const { return parent_; }
    DefinitionTable& table() { return table_; }
    const DefinitionTable& table() const { return table_; }

    Traits* findType(std::string_view name, const QbcNamespace* ns) const {
        if (parent_)
            if (Traits* t = parent_->findType(name, ns)) return t;
        return table_.findType(name, ns);
    }

private:
    Domain* parent_;
    DefinitionTable table_;
};

}  // namespace qvmplus
