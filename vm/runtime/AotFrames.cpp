#include "vm/runtime/AotFrames.h"

#include <cstdlib>

#include "vm/core/QvmCoreState.h"
#include "vm/core/ScriptException.h"

namespace qvmplus {

void aotThrow(MethodEnv* env, Atom value) {
    aotCoreOf(env)->throwValue(value);
}

void aotRethrow(MethodEnv* env) {
    QvmCore* core = aotCoreOf(env);
    ScriptException* e = core->currentException;
    // No script handler may catch it: it travels on unchanged, flags and
    // all, to the native frame that runs the script.
    if (e->flags & ScriptException::kNotCatchable) core->throwException(e);
    // An error raised by number travels with its class, id and message
    // until error objects exist: throwing its value alone would lose them.
    if (e->errorId() != 0) {
        ScriptException* again = ScriptException::create(core->gc(), e->atom(), e->stackTrace());
        again->setError(e->errorClass(), e->errorId(), e->message());
        core->throwException(again);
    }
    core->throwValue(e->atom());
}

namespace {

// Under a debugger a compiled method's frame stands for its call in stack
// traces; the entry check comes before that frame is linked, so an error it
// raises links one for the method first (the catching frame restores the
// list).
struct EntryCheckFrame {
    EntryCheckFrame(QvmCore* core, MethodEnv* env) : core_(core->debuggerAttached ? core : nullptr) {
        if (core_) aotPushCallFrame(core_, env, &record_.frame);
    }
    ~EntryCheckFrame() {
        if (core_) aotPopCallFrame(core_, &record_.frame);
    }
    QvmCore* core_;
    AotCallFrame record_;
};

} // namespace

void aotOnStackLimit(MethodEnv* env) {
    QvmCore* core = aotCoreOf(env);
    EntryCheckFrame frame(core, env);
    core->onStackLimit(env->toplevel());
}

void aotOnEntryLimit(MethodEnv* env, uintptr_t sp) {
    QvmCore* core = aotCoreOf(env);
    EntryCheckFrame frame(core, env);
    if (core->entryHooks) {
        env->countInvocation();
        core->QvmCore::takeDueSamples();
        // The bound stays raised for the hooks: nothing else to do unless
        // an interrupt waits or the stack runs low.
        if (!core->interruptPending() && sp >= core->codeStackLimit) [[likely]]
            return;
    }
    Toplevel* toplevel = env->toplevel();
    if (core->interruptPending())
        core->serviceInterrupt(toplevel, true);
    else
        core->refreshEntryStackLimit(); // raised for a request since taken back
    if (sp < core->codeStackLimit) core->onStackLimit(toplevel);
}

void aotOnInterrupt(MethodEnv* env) {
    aotCoreOf(env)->serviceInterrupt(env->toplevel(), true);
}

void aotThrowFailed(const char* text) {
    qvmLog("%s", text);
    std::abort();
}

} // namespace qvmplus
