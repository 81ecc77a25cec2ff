// Direct calls of function values from compiled code, for sites where the
// translator has seen which method the value's closures run (a function
// expression or a method read as a value stored into the slot the site
// reads): while the value is such a closure, the site calls that method's
// compiled entry with its arguments in their own types, as the function's
// own call would after its checks; any other value takes the site's general
// call. What a call does, returns and raises is the function's own call
// either way, the debugger's call-stack entry included.
#pragma once

#include <typeinfo>

#include "vm/bytecode/MethodInfo.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/MethodClosure.h"
#include "vm/core/CallStackEntry.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/DebugCall-inline.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"

namespace qvmplus {

// Whether env's method is entered as compiled code: its typed entry is
// compiled code's invoker, or the debugger's around it.
[[gnu::always_inline]] inline bool aotDirectlyEntered(MethodEnv* env) {
    const MethodEnvProcHolder::CallProc entry = env->callProc();
    if (entry == &compiledCodeInvoker || entry == &compiledCodeInvokerNumber) return true;
    return entry == &BaseExecMgr::debugTypedEntry && env->method()->hasCompiledInvoker();
}

// The environment function calls when it is a plain function (its own call,
// no receiver rule of a subclass) running method's compiled code, prepared
// and entered as compiled code is; null for any other value.
[[gnu::always_inline]] inline MethodEnv* aotDirectFunctionEnv(ScriptObject* function,
                                                              const MethodInfo* method) {
    if (!function || typeid(*function) != typeid(FunctionObject)) return nullptr;
    FunctionObject* const f = static_cast<FunctionObject*>(function);
    MethodEnv* const env = f->ownCallEnv();
    if (!env || env->method() != method || f->callProc() != &FunctionObject::defaultCallProc) return nullptr;
    return aotDirectlyEntered(env) ? env : nullptr;
}

// The same for a method closure (its receiver bound) of method.
[[gnu::always_inline]] inline MethodEnv* aotDirectClosureEnv(ScriptObject* function,
                                                             const MethodInfo* method) {
    if (!function || typeid(*function) != typeid(MethodClosure)) return nullptr;
    MethodEnv* const env = static_cast<MethodClosure*>(function)->ownCallEnv();
    if (!env || env->method() != method) return nullptr;
    return aotDirectlyEntered(env) ? env : nullptr;
}

// A plain function's receiver: the call's, or for null and undefined the
// global object of the function's scope.
[[gnu::always_inline]] inline Atom aotDirectFunctionReceiver(MethodEnv* env, Atom receiver) {
    if (receiver < 5) {
        ScopeChain* const scope = env->scope();
        if (scope && scope->size() > 0) return scope->scopeAt(0);
    }
    return receiver;
}

// A method closure's receiver, an object of the method's class.
[[gnu::always_inline]] inline ScriptObject* aotDirectClosureReceiver(ScriptObject* function) {
    return static_cast<ScriptObject*>(atomPtr(static_cast<MethodClosure*>(function)->boundReceiver()));
}

// call() (the compiled entry called), under the debugger between the
// call-stack entry's link and unlink, as its typed entry would run it. A
// throw leaves the entry linked: the catching frame restores the core's
// call stack.
template <class Call>
[[gnu::always_inline]] inline decltype(auto) aotDirectFunctionCall(MethodEnv* env, Call&& call) {
    if (env->callProc() != &BaseExecMgr::debugTypedEntry) [[likely]]
        return call();
    union Unfilled {
        Unfilled() {}
        CallStackEntry entry;
    } unfilled;
    CallStackEntry& record = unfilled.entry;
    debugEnterInline(env, &record);
    decltype(auto) result = call();
    debugExitInline(env, &record);
    return result;
}

} // namespace qvmplus
