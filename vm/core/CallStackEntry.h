// One record of the VM core's call-stack list: a method, a native function or
// a named pseudo frame ("[verify]", "[mark]", ...) that announces itself, so
// that the sampler and stack traces can see what runs. It lives on the
// machine stack of the code that pushes it; the core's callStack is the head,
// innermost first. A throw does not run the exits of the entries it unwinds
// past: the catching TryFrame restores the head instead.
#pragma once

#include <cstdint>

namespace qvmplus {

class MethodInfo;
class QvmCoreState;
struct ScriptCallFrame;
class String;

class CallStackEntry {
public:
    CallStackEntry() = default;
    CallStackEntry(const CallStackEntry&) = delete;
    CallStackEntry& operator=(const CallStackEntry&) = delete;

    // Links the entry for a running method. methodEnv's core, method and
    // scope come from the execution layer (enterMethodOf below); values and
    // types describe the frame's locals.
    void enterMethod(QvmCoreState* core, void* methodEnv, MethodInfo* method, void* values, void* types,
                     uintptr_t callerWord);
    // A pseudo frame: linked only when name is not null (the sampler names
    // pseudo frames; without one they cost nothing).
    void enterPseudo(QvmCoreState* core, String* name);
    // A native function's entry, always linked.
    void initForNative(QvmCoreState* core, uintptr_t identity1, uintptr_t identity2, int32_t line);
    // Unlinks a linked entry; an unlinked one is left alone.
    void exit() { (void)exitIfLinked(); }
    bool exitIfLinked();
    // enterMethod(core, methodEnv, method, nullptr, nullptr, 0) and
    // exitIfLinked, inline where CallStackEntry-inline.h is included: the
    // debugger's entry of every call made through an invoker.
    inline void enterCall(QvmCoreState* core, void* methodEnv, MethodInfo* method);
    inline bool exitCall();
    // An entry left unlinked (its other words unwritten): exitCall answers
    // false for it.
    void leaveUnlinked() { core_ = nullptr; }

    bool isLinked() const { return core_ != nullptr; }
    bool isNative() const { return identity_[0] != 0 || identity_[1] != 0; }
    QvmCoreState* core() const { return core_; }
    void* methodEnv() const { return methodEnv_; }
    MethodInfo* method() const { return method_; }
    CallStackEntry* next() const { return next_; }
    String* pseudoName() const { return pseudoName_; }
    uintptr_t callerWord() const { return callerWord_; }
    String* fileName() const { return fileName_; }
    int32_t line() const { return line_; }
    int32_t depth() const { return depth_; }
    uintptr_t identity(int i) const { return identity_[i]; }
    // The debugger's source position, set by the execution layer.
    void setSourcePosition(String* file, int32_t line) {
        fileName_ = file;
        line_ = line;
    }
    void setLine(int32_t line) { line_ = line; }
    // The debugger's word for this frame: 0 when linked; a debugger that
    // wants to hear when the frame is returned to sets it positive, and the
    // return sets it to -1 (MethodEnv::debugExit).
    int32_t debuggerState() const { return debuggerState_; }
    // The core's newest call frame when the entry was linked: the frames
    // after it are the calls made since.
    const ScriptCallFrame* framesAtLink() const { return framesAtLink_; }
    void setDebuggerState(int32_t state) { debuggerState_ = state; }

private:
    inline void link(QvmCoreState* core);
    void clearFrameWords();

    uintptr_t identity_[2] = {0, 0};
    QvmCoreState* core_ = nullptr;
    void* methodEnv_ = nullptr;
    MethodInfo* method_ = nullptr;
    CallStackEntry* next_ = nullptr;
    String* pseudoName_ = nullptr;
    uintptr_t callerWord_ = 0;
    String* fileName_ = nullptr;
    void* values_ = nullptr;
    void* types_ = nullptr;
    const ScriptCallFrame* framesAtLink_ = nullptr;
    int32_t line_ = 0;
    int32_t depth_ = 0;
    int32_t debuggerState_ = 0;
};

} // namespace qvmplus
