// The run-time form of a scope chain: the scope values a method runs in
// (global object, `with` objects, class objects, activations), outermost
// first, captured when a class object or function object is created and
// shared by every MethodEnv made for it. It also remembers the default XML
// namespace in force where it was captured, and the VTable and block
// environment its methods belong to. Complete once its creator has stored
// the values after the copied outer ones; read-only after that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "gc/GCTraceableBase.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class Namespace;
class PrintWriter;
class QbcEnv;
class VTable;

class ScopeChain : public HXgc::GCTraceableBase {
public:
    static constexpr uint32_t kAllocFlags = HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kExact;

    // A chain for scopeTypes->size() values: the outer chain's values (as
    // many as its own type size) copied into the first entries, the rest
    // empty (0) for the creator to fill with storeScope.
    static ScopeChain* make(HXgc::GC* gc, VTable* vtable, QbcEnv* env, ScopeTypeChain* scopeTypes,
                            const ScopeChain* outer, Namespace* defaultXmlNamespace);
    // The chain of a script's environment: no outer values, the core's
    // current public namespace as default XML namespace.
    static ScopeChain* forScript(HXgc::GC* gc, ScopeTypeChain* scopeTypes, VTable* vtable, QbcEnv* env);
    // This chain when vtable and env are its own; else a copy for them with
    // the given types, or, without, this chain's types re-targeted to the
    // vtable's traits (the values are copied for the types' size).
    ScopeChain* withVTable(HXgc::GC* gc, VTable* vtable, QbcEnv* env, ScopeTypeChain* scopeTypes = nullptr);

    // Stores scope value i (with the atom write barrier).
    void storeScope(int32_t i, Atom value) { scopes_[i] = value; }
    // "SC:{dxns=(ns),STC:{…],V:[a,b]}" for verbose output.
    PrintWriter& printOn(PrintWriter& writer) const;

    VTable* vtable() const { return vtable_; }
    QbcEnv* abcEnv() const { return abcEnv_; }
    ScopeTypeChain* scopeTraits() const { return scopeTraits_; }
    Namespace* defaultXmlNamespace() const { return defaultXmlNamespace_; }
    int32_t size() const { return scopeTraits_->size(); }
    Atom scopeAt(int32_t i) const { return scopes_[i].get(); }

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

private:
    ScopeChain(VTable* vtable, QbcEnv* env, ScopeTypeChain* scopeTypes, Namespace* defaultXmlNamespace);
    static ScopeChain* allocate(HXgc::GC* gc, VTable* vtable, QbcEnv* env, ScopeTypeChain* scopeTypes,
                                Namespace* defaultXmlNamespace);

    HXgc::GCMember<VTable> vtable_;
    HXgc::GCMember<QbcEnv> abcEnv_;
    HXgc::GCMember<ScopeTypeChain> scopeTraits_;
    HXgc::GCRCMember<Namespace> defaultXmlNamespace_;
    // size() atoms (room for at least one).
    HXgc::GCAtomSlot scopes_[1];
};

} // namespace qvmplus
