// Direct calls of function values from compiled code, for sites where the
// translator has seen which method the value's closures run (a function
// expression or a method read as a value stored into the slot the site
// reads): while the value is such a closure, the site calls that method's
// compiled entry with its arguments in their own types, as the function's
// own call would after its checks; any other value takes the site's general
// call. What a call does, returns and raises is the function's own call
// either way, the debugger's call-stack entry included.
#pragma once

#include <atomic>
#include <new>
#include <typeinfo>

#include "vm/bytecode/MethodInfo.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/MethodClosure.h"
#include "vm/core/CallStackEntry.h"
#include "vm/runtime/AotFrames.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/DebugCall-inline.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

class PoolObject;

// Whether env's method is entered as compiled code: its typed entry is
// compiled code's invoker, or the debugger's around it.
[[gnu::always_inline]] inline bool aotDirectlyEntered(MethodEnv* env) {
    const MethodEnvProcHolder::CallProc entry = env->callProc();
    if (entry == &compiledCodeInvoker || entry == &compiledCodeInvokerNumber) return true;
    return entry == &BaseExecMgr::debugTypedEntry && env->method()->hasCompiledInvoker();
}

namespace aotdetail {
// The C++ virtual tables of plain functions and method closures (compared
// only), learnt from the first object of each class met; the same for
// every core.
inline std::atomic<const void*> plainFunctionClass{nullptr};
inline std::atomic<const void*> methodClosureClass{nullptr};
// Whether object is exactly of class T, remembered in known when it is.
template <class T>
[[gnu::noinline]] bool learnClass(ScriptObject* object, std::atomic<const void*>& known) {
    if (typeid(*object) != typeid(T)) return false;
    known.store(*reinterpret_cast<const void* const*>(object), std::memory_order_relaxed);
    return true;
}
} // namespace aotdetail

// Whether object is exactly a plain function (no subclass), or exactly a
// method closure: its virtual table compared with the one learnt.
[[gnu::always_inline]] inline bool aotIsPlainFunction(ScriptObject* object) {
    if (*reinterpret_cast<const void* const*>(object) ==
        aotdetail::plainFunctionClass.load(std::memory_order_relaxed)) [[likely]]
        return true;
    return aotdetail::learnClass<FunctionObject>(object, aotdetail::plainFunctionClass);
}
[[gnu::always_inline]] inline bool aotIsMethodClosure(ScriptObject* object) {
    if (*reinterpret_cast<const void* const*>(object) ==
        aotdetail::methodClosureClass.load(std::memory_order_relaxed)) [[likely]]
        return true;
    return aotdetail::learnClass<MethodClosure>(object, aotdetail::methodClosureClass);
}

// The environment function calls when it is a plain function (its own call,
// no receiver rule of a subclass) running method's compiled code, prepared
// and entered as compiled code is; null for any other value.
[[gnu::always_inline]] inline MethodEnv* aotDirectFunctionEnv(ScriptObject* function,
                                                              const MethodInfo* method) {
    if (!function || !aotIsPlainFunction(function)) return nullptr;
    FunctionObject* const f = static_cast<FunctionObject*>(function);
    MethodEnv* const env = f->ownCallEnv();
    if (!env || env->method() != method || f->callProc() != &FunctionObject::defaultCallProc) return nullptr;
    return aotDirectlyEntered(env) ? env : nullptr;
}

// The same for a method closure (its receiver bound) of method.
[[gnu::always_inline]] inline MethodEnv* aotDirectClosureEnv(ScriptObject* function,
                                                             const MethodInfo* method) {
    if (!function || !aotIsMethodClosure(function)) return nullptr;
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

// The environment of the function a late-bound call of "call" on function
// finds through record k of the pool's function sites (AotFunctionSite),
// when that is the builtin block's prototype call (its method callMethod),
// a plain function entered as compiled code; null for anything else (the
// site's general call then finds and calls it, and records it).
MethodEnv* aotPrototypeCallEnv(const PoolObject* pool, uint32_t k, ScriptObject* function,
                               uint32_t callMethod);

// call() as the prototype's call (callEnv's function, run on function)
// would reach it: the call-stack entry of its typed entry under the
// debugger, its own entry check and frame, then the native apply (the id
// applyId of function's table) it hands its values to, with that native's
// entry under the debugger. A throw leaves them linked: the catching frame
// restores the core's call stack and frames.
template <class Call>
[[gnu::always_inline]] inline decltype(auto)
aotDirectPrototypeCall(MethodEnv* callEnv, ScriptObject* function, uint32_t applyId, Call&& call) {
    QvmCore* const core = callEnv->methodCore();
    union Unfilled {
        Unfilled() {}
        CallStackEntry entry;
    } unfilled;
    const bool debugged = callEnv->callProc() == &BaseExecMgr::debugTypedEntry;
    if (debugged) [[unlikely]]
        debugEnterInline(callEnv, &unfilled.entry);
    aotCheckEntry(callEnv, core);
    AotCallFrame frameRecord;
    aotPushCallFrame(core, callEnv, &frameRecord.frame);
    MethodEnv* apply = nullptr;
    union NativeEntry {
        NativeEntry() {}
        CallStackEntry entry;
    } native;
    if (core->debugger()) [[unlikely]] {
        apply = function->vtable()->methodAt(applyId);
        debugEnterInline(apply, &native.entry);
    }
    decltype(auto) result = call();
    if (apply) [[unlikely]]
        debugExitInline(apply, &native.entry);
    aotPopCallFrame(core, &frameRecord.frame);
    if (debugged) [[unlikely]]
        debugExitInline(callEnv, &unfilled.entry);
    return result;
}

} // namespace qvmplus
