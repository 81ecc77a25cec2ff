#include "vm/exec/ScriptEnv.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VTable.h"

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
    global_ = global;
    return global;
}

} // namespace qvmplus
