// The prepared typed call inline, for the callers that enter one on every
// event or tick (the listener and timer paths): what runTypedCall and
// callWithoutArguments do, without their own call.
#pragma once

#include "vm/bytecode/MethodInfo.h"
#include "vm/classes/TypedMethodCall.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/DebugCall-inline.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

// env's typed entry with every parameter in area: compiled code's is its
// invoker (what compiledCodeInvoker would call), also under the debugger's
// entry, which debugTypedEntry would give it.
[[gnu::always_inline]] inline uintptr_t enterTypedEntry(MethodEnv* env, MethodInfo* m, int32_t argc,
                                                        uint64_t* area) {
    const MethodEnvProcHolder::CallProc entry = env->callProc();
    if (entry == &compiledCodeInvoker || entry == &compiledCodeInvokerNumber)
        return m->thunk()(env, argc, area);
    if (entry == &BaseExecMgr::debugTypedEntry && m->hasCompiledInvoker())
        return debugCallInline(env, m->thunk(), argc, area);
    return entry(env, argc, area);
}

[[gnu::always_inline]] inline Atom enterTypedCall(const TypedMethodCall& call, Atom receiver, Atom arg) {
    MethodEnv* env = call.env;
    QvmCore* c = call.core;
    uint64_t area[2];
    area[0] = BaseExecMgr::coerceReceiver(c, receiver, call.receiverType);
    if (call.argc == 1) {
        // An event for a listener taking its class: what coerceArgument's
        // subtype branch answers.
        ScriptObject* object =
            call.objectParam && atomIsObject(arg) ? QvmCore::atomToScriptObject(arg) : nullptr;
        if (object && object->isSubtypeOf(call.paramType))
            area[1] = uint64_t(reinterpret_cast<uintptr_t>(object));
        else
            area[1] = BaseExecMgr::coerceArgument(c, env, arg, call.paramType);
    }
    const uintptr_t word = enterTypedEntry(env, call.method, call.argc, area);
    return call.plainResult ? word : BaseExecMgr::boxResult(c, word, call.returnType);
}

// runTypedCall.
[[gnu::always_inline]] inline bool runTypedCallInline(const TypedMethodCall& call, Atom receiver, Atom arg,
                                                      Atom* result) {
    if (!call.env || call.method->invoker() != &BaseExecMgr::nativeArgvInvoker) return false;
    *result = enterTypedCall(call, receiver, arg);
    return true;
}

// The first call of callWithoutArguments, which prepares call.
Atom callWithoutArgumentsFirst(TypedMethodCall& call, MethodEnv* env, Atom receiver);

// callWithoutArguments.
[[gnu::always_inline]] inline Atom callWithoutArgumentsInline(TypedMethodCall& call, MethodEnv* env,
                                                              Atom receiver) {
    if (call.env == env && env && call.method->invoker() == &BaseExecMgr::nativeArgvInvoker)
        return enterTypedCall(call, receiver, undefinedAtom);
    return callWithoutArgumentsFirst(call, env, receiver);
}

} // namespace qvmplus
