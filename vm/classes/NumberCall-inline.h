// A prepared Number call of a compiled compare function (a sort's), its
// direct entry inline for the loop that makes one on every compare.
#pragma once

#include "vm/bytecode/MethodInfo.h"
#include "vm/classes/FunctionObject.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/DebugCall-inline.h"
#include "vm/runtime/MethodEnv.h"

namespace qvmplus {

// What enterTypedEntry does with the method's invoker, the compiled entry
// called without it, when call takes its values as atoms and the method is
// entered as plain compiled code or under the debugger's entry; false, with
// result untouched, for any other call.
[[gnu::always_inline]] inline bool runNumberCallDirect(const FunctionObject::NumberCall& call, Atom a, Atom b,
                                                       double& result) {
    if (!call.atomEntry) return false;
    MethodEnv* const env = call.env;
    const MethodEnvProcHolder::CallProc entry = env->callProc();
    const auto code =
        reinterpret_cast<double (*)(Atom, Atom, Atom, MethodEnv*)>(const_cast<void*>(env->method()->entry()));
    const Atom receiver = Atom(call.receiver);
    if (entry == &compiledCodeInvoker || entry == &compiledCodeInvokerNumber) {
        result = code(receiver, a, b, env);
        return true;
    }
    if (entry != &BaseExecMgr::debugTypedEntry) return false;
    result = debugLinkedCall(env, [&] { return code(receiver, a, b, env); });
    return true;
}

// FunctionObject::runNumberCall, its direct entry inline.
[[gnu::always_inline]] inline double runNumberCallInline(const FunctionObject::NumberCall& call, Atom a,
                                                         Atom b) {
    if (double d; runNumberCallDirect(call, a, b, d)) [[likely]]
        return d;
    return FunctionObject::runNumberCall(call, a, b);
}

} // namespace qvmplus
