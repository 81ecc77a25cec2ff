// Class objects for the object-model tests, made the way class creation
// makes them.
#pragma once

#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/VTable.h"

namespace qvmplus::testing {

// The class object of a class type, made the way class creation makes it:
// instance and class tables (the instance one over base), each resolved in a
// scope chain over env, and the class object stored as the innermost scope
// of its instances' chain.
inline ClassClosure* makeClassObject(QvmCore* core, Traits* ct, VTable* base, Toplevel* toplevel,
                                     QbcEnv* env) {
    HXgc::GC* gc = core->gc();
    Traits* it = ct->itraits;
    VTable* ivt = VTable::create(core, it, base, toplevel);
    VTable* cvt = VTable::create(core, ct, nullptr, toplevel);
    cvt->setIvtable(ivt);
    ScopeTypeChain* cstc = ScopeTypeChain::build(gc, ct, nullptr, nullptr, 0, nullptr, nullptr);
    ScopeChain* cscope = ScopeChain::make(gc, cvt, env, cstc, nullptr, nullptr);
    cvt->resolveWithScope(cscope);
    ScopeTypeChain* istc = ScopeTypeChain::build(gc, it, cstc, nullptr, 0, ct, nullptr);
    ScopeChain* iscope = ScopeChain::make(gc, ivt, env, istc, cscope, nullptr);
    ivt->resolveWithScope(iscope);
    ClassClosure* c = ClassClosure::makeDefaultClassObject(cvt);
    iscope->storeScope(istc->size() - 1, c->atom());
    return c;
}

} // namespace qvmplus::testing
