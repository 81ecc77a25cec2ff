#include "vm/runtime/BindingHelpers.h"

#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsNames.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

uint32_t lookupTraitsBinding(Toplevel* toplevel, Traits* traits, const Multiname* m) {
    return toplevel->lookupBinding(traits, *m);
}

uint32_t lookupTraitsBindingForCall(Toplevel* toplevel, Traits* traits, const Multiname* m) {
    return toplevel->lookupBinding(traits, *m);
}

Atom callPropertyByBinding(Toplevel* toplevel, Atom receiver, const Multiname* m, int32_t argc, Atom* argv,
                           VTable* vtable, uint32_t binding) {
    return toplevel->callPropertyByBinding(receiver, *m, argc, argv, vtable, binding);
}

VTable* vtableOfEnv(MethodEnv* env, Atom a) {
    return env->toplevel()->vtableOf(a);
}

Atom applyTypeArgsEnv(MethodEnv* env, Atom factory, int32_t argc, Atom* argv) {
    return env->toplevel()->applyTypeArgs(factory, argc, argv);
}

void raiseNotAFunctionEnv(MethodEnv* env) {
    env->toplevel()->raiseNotAFunction();
}

Atom inEnv(MethodEnv* env, Atom name, Atom object) {
    return env->toplevel()->hasPropertyIn(name, object);
}

Atom instanceOfEnv(MethodEnv* env, Atom value, Atom classOperand) {
    return env->toplevel()->isInstanceOf(value, classOperand);
}

Atom asLateEnv(MethodEnv* env, Atom value, Atom classOperand) {
    Traits* t = env->toplevel()->toClassInstanceTraits(classOperand);
    return env->core()->isAtomOfType(value, t) ? value : nullObjectAtom;
}

namespace {
[[noreturn]] void raiseCoercion(MethodEnv* env, Atom a, Traits* type) {
    QvmCore* core = env->core();
    env->toplevel()->raiseTypeError2(kTypeCoercionFailedError, atomDisplayText(core, a),
                                     core->typeDisplayName(type));
}
} // namespace

void checkNamespaceOrNull(MethodEnv* env, Atom a) {
    if (a <= undefinedAtom || atomIsNamespace(a)) return;
    raiseCoercion(env, a, env->core()->builtinTraits(QvmCore::kTraitsNamespace));
}

void checkAtomOfType(MethodEnv* env, Atom a, Traits* type) {
    if (a <= undefinedAtom) return;
    if (ScriptObject* o = QvmCore::atomToScriptObject(a); o && o->isSubtypeOf(type)) return;
    raiseCoercion(env, a, type);
}

void checkObjectOfType(MethodEnv* env, ScriptObject* o, Traits* type) {
    if (!o || o->isSubtypeOf(type)) return;
    raiseCoercion(env, o->atom(), type);
}

BaseExecMgr* execMgrOf(QvmCore* core) {
    return static_cast<BaseExecMgr*>(static_cast<ExecMgr*>(ExecMgrHooks::of(core)));
}

} // namespace qvmplus
