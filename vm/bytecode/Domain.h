// A table of definitions by name: named types and the scripts that define
// names. Domains chain to a parent, which is searched first, so the
// definition nearest the root wins. Names are interned, so a key is the name
// String and the namespace's URI word (URI and kind); a private namespace,
// never canonical, is keyed by itself. API versions are left to the
// versioned lookup of the domain registry.
#pragma once

#include <cstdint>
#include <utility>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "vm/core/MemberList.h"
#include "vm/core/MemberMap.h"
#include "vm/core/Namespace.h"
#include "vm/core/TraceFields.h"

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

    // A key reports its name and its URI (or private namespace).
    struct KeyKind {
        using Stored = Key;
        static const void* nsPointer(const Key& k) {
            return reinterpret_cast<const void*>(k.second & ~uintptr_t(7));
        }
        static Key enter(const void* container, const Key& k) {
            HXgc::memberBarrier(container, k.first);
            HXgc::memberBarrier(container, nsPointer(k));
            return k;
        }
        static void leave(const Key&) {}
        static void trace(HXgc::GC* gc, const Key& k) {
            gc->tracePointer(k.first);
            gc->tracePointer(nsPointer(k));
        }
    };
    // A definition, or the ambiguity marker (all ones), which is no object.
    template <class T>
    struct DefinitionKind : member::Strong<T> {
        static bool isObject(const T* v) { return reinterpret_cast<uintptr_t>(v) != ~uintptr_t(0); }
        static T* enter(const void* container, T* v) {
            if (isObject(v)) HXgc::memberBarrier(container, v);
            return v;
        }
        static void trace(HXgc::GC* gc, T* v) {
            if (isObject(v)) gc->tracePointer(v);
        }
    };
    template <class T>
    using Map = MemberMap<KeyKind, DefinitionKind<T>>;

    Map<Traits> types;
    Map<MethodInfo> scripts;

    bool empty() const { return types.empty() && scripts.empty(); }
    Traits* findType(const String* name, const Namespace* ns) const {
        auto it = types.find(key(name, ns));
        return it == types.end() ? nullptr : it->second;
    }
    MethodInfo* findScript(const String* name, const Namespace* ns) const {
        auto it = scripts.find(key(name, ns));
        return it == scripts.end() ? nullptr : it->second;
    }
    void clear() {
        types.clear();
        scripts.clear();
    }
    // Reports the names, the URIs (or private namespaces) and the
    // definitions; the ambiguity marker is skipped.
    void gcTrace(HXgc::GC* gc) const {
        types.gcTrace(gc);
        scripts.gcTrace(gc);
    }
};

class Domain : public HXgc::GCFinalizedObject {
public:
    static Domain* create(QvmCore* core, Domain* parent = nullptr);
    ~Domain() override = default;

    Domain* parent() const { return levels_.size() > 1 ? levels_[1] : nullptr; }
    QvmCore* core() const { return core_; }
    // The definitions of this domain.
    DefinitionTable& table() { return table_; }
    const DefinitionTable& table() const { return table_; }
    // Answers of lookups made through this domain (never emptied).
    DefinitionTable& lookups() { return lookups_; }
    const DefinitionTable& lookups() const { return lookups_; }
    // The whole chain, nearest first: this domain, its parent, …, the root.
    const MemberList<Domain>& levels() const { return levels_; }

    // One specialization of a parameterized class per type argument per
    // domain: both are class objects, opaque here. The class objects that
    // made the specialization keep it alive, so it is held weakly (and the
    // specialization keeps its type argument alive).
    void* parameterizedClassFor(const void* typeArgument) const {
        return typeArgument ? parameterized_.get(typeArgument) : nullptr;
    }
    void cacheParameterizedClass(const void* typeArgument, void* specialized) {
        if (typeArgument && specialized) parameterized_.set(typeArgument, specialized);
    }
    bool hasParameterizedClassFor(const void* typeArgument) const {
        return parameterizedClassFor(typeArgument);
    }

    Traits* findType(const String* name, const Namespace* ns) const {
        if (Domain* p = parent())
            if (Traits* t = p->findType(name, ns)) return t;
        return table_.findType(name, ns);
    }

    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, table_, lookups_, levels_, parameterized_)

private:
    Domain(QvmCore* core, Domain* parent);

    QvmCore* core_;
    DefinitionTable table_;
    DefinitionTable lookups_;
    MemberList<Domain> levels_;
    MemberMap<member::Untraced<const void>, member::Weak<void>> parameterized_;

    template <class T, class... Args>
    friend T* makeExact(HXgc::GC* gc, Args&&... args);
};

} // namespace qvmplus
