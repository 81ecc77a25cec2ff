// A table of definitions by name: named types and the scripts that define
// names. Domains chain to a parent, which is searched first, so the
// definition nearest the root wins. Names are interned, so a key is the name
// String and the namespace's URI word (URI and kind); a private namespace,
// never canonical, is keyed by itself. API versions are left to the
// versioned lookup of the domain registry.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "vm/core/Namespace.h"

namespace qvmplus {

class MethodInfo;
class QvmCore;
class String;
class Traits;

class DefinitionTable {
public:
    using Key = std::pair<const String*, uintptr_t>;
    static uintptr_t namespaceWord(const Namespace* ns) {
        return ns->kind() == Namespace::kPrivate ? reinterpret_cast<uintptr_t>(ns) : ns->uriWord();
    }
    static Key key(const String* name, const Namespace* ns) { return Key(name, namespaceWord(ns)); }

    std::map<Key, Traits*> types;
    std::map<Key, MethodInfo*> scripts;

    bool empty() const { return types.empty() && scripts.empty(); }
    Traits* findType(const String* name, const Namespace* ns) const {
        auto it = types.find(key(name, ns));
        return it == types.end() ? nullptr : it->second;
    }
    MethodInfo* findScript(const String* name, const Namespace* ns) const {
        auto it = scripts.find(key(name, ns));
        return it == scripts.end() ? nullptr : it->second;
    }
    // Reports the names, the URIs (or private namespaces) and the
    // definitions; the ambiguity marker is no object and is skipped.
    void gcTrace(HXgc::GC* gc) const;
};

class Domain : public HXgc::GCFinalizedObject {
public:
    static Domain* create(QvmCore* core, Domain* parent = nullptr);
    ~Domain() override = default;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    Domain* parent() const { return parent_; }
    QvmCore* core() const { return core_; }
    // The definitions of this domain. The writable forms tell the collector
    // that the tables may change.
    DefinitionTable& table() {
        touched();
        return table_;
    }
    const DefinitionTable& table() const { return table_; }
    // Answers of lookups made through this domain (never emptied).
    DefinitionTable& lookups() {
        touched();
        return lookups_;
    }
    const DefinitionTable& lookups() const { return lookups_; }
    // The whole chain, nearest first: this domain, its parent, …, the root.
    const std::vector<Domain*>& levels() const { return levels_; }
    size_t levelCount() const { return levels_.size(); }

    // One specialization of a parameterized class per type argument per
    // domain: both are class objects, opaque here and kept alive by the
    // class objects that made them.
    void* parameterizedClassFor(const void* typeArgument) const {
        auto it = parameterized_.find(typeArgument);
        return typeArgument && it != parameterized_.end() ? it->second : nullptr;
    }
    void cacheParameterizedClass(const void* typeArgument, void* specialized) {
        if (typeArgument && specialized) parameterized_[typeArgument] = specialized;
    }
    bool hasParameterizedClassFor(const void* typeArgument) const {
        return parameterizedClassFor(typeArgument);
    }

    Traits* findType(const String* name, const Namespace* ns) const {
        if (parent_)
            if (Traits* t = parent_->findType(name, ns)) return t;
        return table_.findType(name, ns);
    }

private:
    Domain(QvmCore* core, Domain* parent);
    // The tables live outside the managed heap: a change re-queues this
    // domain when marking has already passed it.
    void touched();

    QvmCore* core_;
    Domain* parent_;
    DefinitionTable table_;
    DefinitionTable lookups_;
    std::vector<Domain*> levels_;
    std::map<const void*, void*> parameterized_;

    template <class T, class... Args>
    friend T* makeExact(HXgc::GC* gc, Args&&... args);
};

} // namespace qvmplus
