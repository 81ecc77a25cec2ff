// A table of definitions by name: named types and the scripts that define
// names. Domains chain to a parent, which is searched first, so the
// definition nearest the root wins. Names are matched by text and namespace
// kind; API versions are left to the versioned lookup of the domain registry.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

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
    MethodInfo* findScript(std::string_view name, const QbcNamespace* ns) const {
        auto it = scripts.find(key(name, ns));
        return it == scripts.end() ? nullptr : it->second;
    }
};

class Domain {
public:
    explicit Domain(Domain* parent = nullptr) : parent_(parent) {
        levels_.push_back(this);
        if (parent_) levels_.insert(levels_.end(), parent_->levels_.begin(), parent_->levels_.end());
    }
    Domain(const Domain&) = delete;
    Domain& operator=(const Domain&) = delete;

    Domain* parent() const { return parent_; }
    // The definitions of this domain.
    DefinitionTable& table() { return table_; }
    const DefinitionTable& table() const { return table_; }
    // Answers of lookups made through this domain (never emptied).
    DefinitionTable& lookups() { return lookups_; }
    const DefinitionTable& lookups() const { return lookups_; }
    // The whole chain, nearest first: this domain, its parent, …, the root.
    const std::vector<Domain*>& levels() const { return levels_; }
    size_t levelCount() const { return levels_.size(); }

    // One specialization of a parameterized class per type argument per
    // domain: both are class objects, opaque here.
    void* parameterizedClassFor(const void* typeArgument) const {
        auto it = parameterized_.find(typeArgument);
        return typeArgument && it != parameterized_.end() ? it->second : nullptr;
    }
    void cacheParameterizedClass(const void* typeArgument, void* specialized) {
        if (typeArgument && specialized) parameterized_[typeArgument] = specialized;
    }
    bool hasParameterizedClassFor(const void* typeArgument) const { return parameterizedClassFor(typeArgument); }

    Traits* findType(std::string_view name, const QbcNamespace* ns) const {
        if (parent_)
            if (Traits* t = parent_->findType(name, ns)) return t;
        return table_.findType(name, ns);
    }

private:
    Domain* parent_;
    DefinitionTable table_;
    DefinitionTable lookups_;
    std::vector<Domain*> levels_;
    std::map<const void*, void*> parameterized_;
};

}  // namespace qvmplus
