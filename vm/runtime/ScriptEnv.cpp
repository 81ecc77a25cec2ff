#include "vm/runtime/ScriptEnv.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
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

namespace {

// Whether a type has a slot of any value (or one not laid out yet).
bool hasUntypedSlot(Traits* t) {
    for (const TraitsBindings::Slot& slot : t->getBindings()->slots)
        if (slot.word < 16 || slot.storage() == SlotStorage::kAtom) return true;
    return false;
}

} // namespace

ScriptObject* ScriptEnv::initializedGlobal() {
    if (ScriptObject* global = global_) return global;
    ScriptObject* global = initGlobal();
    Atom argv[1] = {global->atom()};
    if (!method()->has(MethodInfo::kBuiltin)) {
        toplevel()->invokeEnv(this, 0, argv);
        return global;
    }
    try {
        toplevel()->invokeEnv(this, 0, argv);
    } catch (...) {
        forgetGlobal(global);
        throw;
    }
    return global;
}

ScriptObject* ScriptEnv::initGlobal() {
    VTable* vt = vtable();
    vt->resolveWithScope(scope());
    ClassClosure* objectClass = toplevel()->objectClass();
    ScriptObject* global = ScriptObject::create(vt, objectClass ? objectClass->prototype() : nullptr);
    // Before any slot holds a value: the core's reaps pin what its untyped
    // slots refer to. A global with none (most of the builtin block's,
    // which hold classes) has nothing to pin.
    if (hasUntypedSlot(global->traits()))
        core()->enterScriptGlobal(global, &ScriptObject::pinAtomSlotReferents);
    // Constants of the script hold their values before its initializer runs.
    BaseExecMgr::initSlotDefaults(toplevel(), global);
    global_ = global;
    return global;
}

} // namespace qvmplus
