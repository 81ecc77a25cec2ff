#include "vm/runtime/ScriptEnv.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ScriptEnv* ScriptEnv::create(HXgc::GC* gc, MethodInfo* init, ScopeChain* scope) {
    return new (gc->allocate(sizeof(ScriptEnv), kAllocFlags)) ScriptEnv(init, scope);
}

ScriptEnv::~ScriptEnv() {
    global_.clear();
}

ScriptObject* ScriptEnv::initGlobal() {
    VTable* vt = vtable();
    vt->resolveWithScope(scope());
    ClassClosure* objectClass = toplevel()->objectClass();
    ScriptObject* global = ScriptObject::create(vt, objectClass ? objectClass->prototype() : nullptr);
    // Before any slot holds a value: the core's reaps pin what its untyped
    // slots refer to.
    core()->enterScriptGlobal(global, &ScriptObject::pinAtomSlotReferents);
    // Constants of the script hold their values before its initializer runs.
    BaseExecMgr::initSlotDefaults(toplevel(), global);
    global_ = global;
    return global;
}

} // namespace qvmplus
