#include "vm/runtime/ScopeChain.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TraceFields.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ScopeChain::ScopeChain(VTable* vtable, QbcEnv* env, ScopeTypeChain* scopeTypes,
                       Namespace* defaultXmlNamespace)
    : vtable_(vtable), abcEnv_(env), scopeTraits_(scopeTypes), defaultXmlNamespace_(defaultXmlNamespace) {}

ScopeChain* ScopeChain::allocate(HXgc::GC* gc, VTable* vtable, QbcEnv* env, ScopeTypeChain* scopeTypes,
                                 Namespace* defaultXmlNamespace) {
    int32_t n = scopeTypes->size();
    uint32_t extra = uint32_t(n > 1 ? n - 1 : 0) * sizeof(HXgc::GCAtomSlot);
    void* memory = gc->allocateExtra(sizeof(ScopeChain), extra, kAllocFlags);
    return new (memory) ScopeChain(vtable, env, scopeTypes, defaultXmlNamespace);
}

ScopeChain* ScopeChain::make(HXgc::GC* gc, VTable* vtable, QbcEnv* env, ScopeTypeChain* scopeTypes,
                             const ScopeChain* outer, Namespace* defaultXmlNamespace) {
    ScopeChain* chain = allocate(gc, vtable, env, scopeTypes, defaultXmlNamespace);
    if (outer) {
        int32_t n = outer->size();
        if (n > chain->size()) n = chain->size();
        for (int32_t i = 0; i < n; i++) chain->scopes_[i] = outer->scopes_[i].get();
    }
    return chain;
}

ScopeChain* ScopeChain::forScript(HXgc::GC* gc, ScopeTypeChain* scopeTypes, VTable* vtable, QbcEnv* env) {
    return make(gc, vtable, env, scopeTypes, nullptr, vtable->toplevel()->core()->currentPublicNamespace());
}

ScopeChain* ScopeChain::withVTable(HXgc::GC* gc, VTable* vtable, QbcEnv* env, ScopeTypeChain* scopeTypes) {
    if (vtable == vtable_ && env == abcEnv_) return this;
    if (!scopeTypes) scopeTypes = scopeTraits_->withTraits(vtable->traits(), gc);
    ScopeChain* chain = allocate(gc, vtable, env, scopeTypes, defaultXmlNamespace_);
    int32_t n = scopeTypes->size();
    if (n > size()) n = size();
    for (int32_t i = 0; i < n; i++) chain->scopes_[i] = scopes_[i].get();
    return chain;
}

PrintWriter& ScopeChain::printOn(PrintWriter& w) const {
    w.writeCString("SC:{dxns=(");
    w.writeNamespace(defaultXmlNamespace_);
    w.writeCString("),");
    if (scopeTraits_)
        scopeTraits_->printOn(w);
    else
        w.writeCString("null");
    w.writeCString(",V:[");
    int32_t n = scopeTraits_ ? scopeTraits_->size() : 0;
    for (int32_t i = 0; i < n; i++) {
        if (i > 0) w.writeCString(",");
        w.writeAtom(scopes_[i].get());
    }
    return w.writeCString("]}");
}

bool ScopeChain::gcTrace(HXgc::GC* gc, size_t cursor) {
    (void)cursor;
    traceFields(gc, abcEnv_, defaultXmlNamespace_, scopeTraits_, vtable_);
    int32_t n = scopeTraits_ ? scopeTraits_->size() : 0;
    for (int32_t i = 0; i < n; i++) scopes_[i].trace(gc);
    return false;
}

} // namespace qvmplus
