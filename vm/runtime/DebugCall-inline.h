// The debugger's call-stack entry of a call, inline for the paths that make
// one on every call (calls through function values, method closures and the
// typed entries under the debugger): what MethodEnv::debugEnter, debugExit
// and BaseExecMgr::debugCall do, without their own calls.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/bytecode/MethodInfo.h"
#include "vm/core/CallStackEntry-inline.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/MethodEnvProcHolder.h"

namespace qvmplus {

[[gnu::always_inline]] inline void debugEnterInline(MethodEnv* env, CallStackEntry* entry) {
    // The method's core, without the walk to the toplevel.
    QvmCore* c = env->methodCore();
    // Compiled code links a call frame of its own, from which stack traces
    // take the method (QvmCoreState::captureStackTrace): its entry is linked
    // only for a sampler, which reads the entries as they are.
    if (!c->entryHooks && env->method()->has(MethodInfo::kHasCompiledCode)) [[likely]] {
        entry->leaveUnlinked();
        env->countInvocation();
        return;
    }
    entry->enterCall(c, env, env->method());
    if (Debugger* d = c->debugger()) d->methodEntry(env);
    env->countInvocation();
}

[[gnu::always_inline]] inline void debugExitInline(MethodEnv* env, CallStackEntry* entry) {
    QvmCore* c = env->methodCore();
    // Unlinking takes the due samples and makes the predecessor newest.
    if (!entry->exitCall() && c->entryHooks) [[unlikely]]
        c->takeDueSamples();
    // The frame returned to hears of it once, when its debugger asked to.
    CallStackEntry* caller = c->callStack;
    if (caller && caller->debuggerState() > 0) [[unlikely]] {
        caller->setDebuggerState(-1);
        if (Debugger* d = c->debugger()) d->methodExit(env);
    }
}

// call() between the two, with a call-stack entry of its own. A throw
// leaves the entry linked: the catching frame restores the core's call
// stack.
template <class Call>
[[gnu::always_inline]] inline decltype(auto) debugLinkedCall(MethodEnv* env, Call&& call) {
    // Every word of the entry is written by the enter: its zero-filling
    // would be stores for nothing on every call.
    union Unfilled {
        Unfilled() {}
        CallStackEntry entry;
    } unfilled;
    CallStackEntry& record = unfilled.entry;
    debugEnterInline(env, &record);
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        debugExitInline(env, &record);
    } else {
        decltype(auto) result = call();
        debugExitInline(env, &record);
        return result;
    }
}

// entry(env, argc, args) so.
[[gnu::always_inline]] inline uintptr_t debugCallInline(MethodEnv* env, MethodEnvProcHolder::CallProc entry,
                                                        int32_t argc, uint64_t* args) {
    return debugLinkedCall(env, [&] { return entry(env, argc, args); });
}

} // namespace qvmplus
