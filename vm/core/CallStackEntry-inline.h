// The call-stack entry's link and unlink, inline for the callers that enter
// one on every call (the debugger's entry of a method called through its
// invoker).
#pragma once

#include "vm/core/CallStackEntry.h"
#include "vm/core/QvmCoreState.h"

namespace qvmplus {

[[gnu::always_inline]] inline void CallStackEntry::link(QvmCoreState* core) {
    core_ = core;
    next_ = core->callStack;
    framesAtLink_ = core->callFrames;
    core->callStack = this;
    depth_ = next_ ? next_->depth_ + 1 : 1;
    debuggerState_ = 0;
}

[[gnu::always_inline]] inline void CallStackEntry::enterCall(QvmCoreState* core, void* methodEnv,
                                                             MethodInfo* method) {
    // Only a core with a sampler has samples to take (entryHooks): the
    // virtual call is left out of every other call.
    if (core->entryHooks) [[unlikely]]
        core->takeDueSamples();
    identity_[0] = identity_[1] = 0;
    methodEnv_ = methodEnv;
    method_ = method;
    pseudoName_ = nullptr;
    link(core);
    callerWord_ = 0;
    fileName_ = nullptr;
    values_ = nullptr;
    types_ = nullptr;
    line_ = 0;
}

[[gnu::always_inline]] inline bool CallStackEntry::exitCall() {
    if (!core_) return false;
    if (core_->entryHooks) [[unlikely]]
        core_->takeDueSamples();
    core_->callStack = next_;
    next_ = nullptr;
    core_ = nullptr;
    return true;
}

} // namespace qvmplus
