#include "vm/runtime/BindingHelpers.h"

#include <cstdio>
#include <cstdlib>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsNames.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

uint32_t lookupTraitsBinding(Toplevel* toplevel, Traits* traits, const Multiname* m) {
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

ScriptObject* definitionCacheSlot(DefinitionCacheEntry* slot, const ScriptCallFrame* frame) {
    if (HXgc::RCObject* cached = slot->global) return static_cast<ScriptObject*>(cached);
    if (!frame || !frame->isMethodFrame()) {
        // Only compiled code calls this, from inside its own frame.
        std::fputs("definitionCacheSlot: the current frame is not a compiled method's\n", stderr);
        std::abort();
    }
    // The word's bit 1 marks a frame that keeps a default XML namespace.
    auto* env = reinterpret_cast<MethodEnv*>(frame->word & ~uintptr_t(3));
    QbcEnv::DefinitionCache* cache = env->abcEnv() ? env->abcEnv()->definitionCache() : nullptr;
    const PoolObject* pool = env->method()->pool();
    const auto at = reinterpret_cast<uintptr_t>(slot);
    const auto first = reinterpret_cast<uintptr_t>(cache ? cache->records() : nullptr);
    if (!cache || at < first || at >= first + cache->count() * sizeof(DefinitionCacheEntry) ||
        cache->count() != pool->definitionNameCount())
        env->toplevel()->raiseVerifyError(kCorruptQbcError);
    const uint32_t i = uint32_t(slot - cache->records());
    ScriptObject* global = env->findDefinition(&pool->definitionNames()[i]);
    slot->global = global;
    return global;
}

} // namespace qvmplus
