// What compiled methods call to keep the VM's view of the running script:
// every compiled method links its ScriptCallFrame {previous, its MethodEnv}
// into its core's list on entry and unlinks it on every normal exit (an
// exception that passes through leaves the record to the catching side,
// which restores the list); a method with try blocks also enters one AotTry
// for its whole body, and each try region is a C++ try whose catch follows
// the sequence below.
//
//     AotCallFrame record;                 // the frame's words unwritten
//     ScriptCallFrame& frame = record.frame;
//     aotCheckEntry(env, core);            // first, before anything is linked
//     aotPushCallFrame(env, &frame);
//     {
//         AotTry t(env);                   // left before the frame is popped
//         try {
//             region();
//         } catch (const ScriptThrow&) {
//             t.resumeAfterThrow();        // unlink; restore lists, temp stack
//             if (t.notCatchable()) t.passOn();
//             Atom x = t.caughtException();
//             if (!t.isType(x, ErrorType)) t.passOn();  // next frame of the core
//             t.reenter();                 // throws come back here again
//             handle(x);
//         }
//         t.leave();
//     }
//     aotPopCallFrame(env, &frame);
#pragma once

#include <cstdint>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Atom.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/DebugCall-inline.h"
#include "vm/runtime/MethodEnv.h"

namespace qvmplus {

class Traits;

// The core of a compiled method's environment, without a call.
inline QvmCore* aotCoreOf(MethodEnv* env) {
    return env->methodCore();
}

// A compiled method's block pool, read through its environment at its
// first use: what a method without loops reads it for is mostly slow
// paths, so a call that needs none reads nothing, and one that needs it at
// several sites reads it once.
class AotPoolOf {
public:
    explicit AotPoolOf(MethodEnv* env) : env_(env) {}
    operator PoolObject*() const { return get(); }
    PoolObject* operator->() const { return get(); }

private:
    PoolObject* get() const {
        if (!pool_) {
            pool_ = env_->method()->pool();
            // Every method has its pool, which lets later uses skip the test.
            if (!pool_) __builtin_unreachable();
        }
        return pool_;
    }

    MethodEnv* const env_;
    mutable PoolObject* pool_ = nullptr;
};

// The slow path of the entry check: services a pending interrupt, then the
// core's stack-overflow hook raises its error.
[[gnu::cold, gnu::noinline]] void aotOnStackLimit(MethodEnv* env);

// A compiled method's entry check of the native stack against the core's
// limit: one load and one compare.
inline void aotCheckStack(MethodEnv* env, QvmCore* core) {
#if defined(__x86_64__)
    uintptr_t sp;
    asm("movq %%rsp, %0" : "=r"(sp));
#else
    const uintptr_t sp = uintptr_t(__builtin_frame_address(0));
#endif
    if (sp < core->codeStackLimit) [[unlikely]]
        aotOnStackLimit(env);
}

// The slow path of the interrupt poll: services the pending code (a
// safepoint stop, or the embedder's interrupt, which may throw).
[[gnu::cold, gnu::noinline]] void aotOnInterrupt(MethodEnv* env);

// The interrupt poll of a loop's back-edge: one load and one compare of the
// core's interrupt word, which other threads post into.
inline void aotPollInterrupt(MethodEnv* env, QvmCore* core) {
    if (core->interruptCode.load(std::memory_order_relaxed) != 0) [[unlikely]]
        aotOnInterrupt(env);
}

// The same poll for code that keeps views of memory a serviced interrupt
// may change: true when it serviced one.
inline bool aotPollInterruptServiced(MethodEnv* env, QvmCore* core) {
    if (core->interruptCode.load(std::memory_order_relaxed) != 0) [[unlikely]] {
        aotOnInterrupt(env);
        return true;
    }
    return false;
}

// The slow path of the entry check: services a pending interrupt, then
// raises the stack overflow when sp is below the core's stack limit.
[[gnu::cold, gnu::noinline]] void aotOnEntryLimit(MethodEnv* env, uintptr_t sp);

// A compiled method's entry: the stack check and the interrupt poll in one
// load and one compare, against the core's entry bound (its stack limit,
// raised past every address while an interrupt is pending).
inline void aotCheckEntry(MethodEnv* env, QvmCore* core) {
#if defined(__x86_64__)
    uintptr_t sp;
    asm("movq %%rsp, %0" : "=r"(sp));
#else
    const uintptr_t sp = uintptr_t(__builtin_frame_address(0));
#endif
    if (sp < core->entryStackLimit.load(std::memory_order_relaxed)) [[unlikely]]
        aotOnEntryLimit(env, sp);
}

// Whether every entry is counted and sampled (a sampler is attached): a
// method's frame-free entry then runs the whole method, whose entry check
// counts it through the raised entry bound.
inline bool aotEntryHooked(MethodEnv* env) {
    return aotCoreOf(env)->entryHooks;
}

// A method or a native called straight at its compiled-form entry (a known
// method, a getter or setter, a method calling itself, a constructor's
// initializer, a function value's method), which a generic call reaches
// through its typed entry: under the debugger that entry gives the callee a
// call-stack entry (its line in stack traces, the debugger's entry and exit
// notices, its invocation count), so the direct call links the same one
// around call(). A throw leaves the entry linked: the catching frame
// restores the core's call stack.
template <class Call>
[[gnu::always_inline]] inline decltype(auto) aotDirectCall(MethodEnv* callee, Call&& call) {
    if (!aotCoreOf(callee)->debugger()) [[likely]]
        return call();
    return debugLinkedCall(callee, static_cast<Call&&>(call));
}

// A compiled method's call-frame record, left unwritten until its link
// writes the first two words: the third, the default XML namespace, is read
// only under the word's flag, which a method's dxns sets with it.
struct AotCallFrame {
    AotCallFrame() {}
    union {
        ScriptCallFrame frame;
    };
};

inline void aotPushCallFrame(MethodEnv* env, ScriptCallFrame* record) {
    QvmCore* core = aotCoreOf(env);
    record->previous = core->callFrames;
    record->word = reinterpret_cast<uintptr_t>(env);
    core->callFrames = record;
}

inline void aotPopCallFrame(MethodEnv* env, ScriptCallFrame* record) {
    aotCoreOf(env)->callFrames = record->previous;
}
// The same, for a method that holds its core already.
inline void aotPushCallFrame(QvmCore* core, MethodEnv* env, ScriptCallFrame* record) {
    record->previous = core->callFrames;
    record->word = reinterpret_cast<uintptr_t>(env);
    core->callFrames = record;
}
inline void aotPopCallFrame(QvmCore* core, ScriptCallFrame* record) {
    core->callFrames = record->previous;
}

// Throws value; never returns.
[[noreturn]] void aotThrow(MethodEnv* env, Atom value);
// Throws the core's current exception again: the same value, and the same
// error when the exception carries one raised by number.
[[noreturn]] void aotRethrow(MethodEnv* env);
// A runtime call of a catch sequence threw: writes text to the platform log
// and ends the process (a trap in a loop would spin forever under a
// debugger or with the signal ignored).
[[noreturn]] void aotThrowFailed(const char* text);

// The exception frame of a compiled method with try blocks and its handler:
// entered with the method (after its call frame), current until the method
// leaves or passes an exception on.
class AotTry {
public:
    explicit AotTry(MethodEnv* env) : env_(env), frame_(aotCoreOf(env), true), handler_(&frame_) {}
    AotTry(const AotTry&) = delete;
    AotTry& operator=(const AotTry&) = delete;

    // First in a catch: unlinks the frame and restores the core's call
    // frames, exception frames, call-stack entries and temporary stack to
    // what they were when the frame was entered.
    void resumeAfterThrow() { frame_.resumeAfterThrow(); }
    // The thrown value, unchanged.
    Atom caughtException() const { return aotCoreOf(env_)->currentException->atom(); }
    // No clause may catch the exception (a terminated script): it passes on.
    bool notCatchable() const {
        return (aotCoreOf(env_)->currentException->flags & ScriptException::kNotCatchable) != 0;
    }
    // The type test of a typed clause (null: an untyped clause, matches):
    // objects by their type's chain, other values (Strings, numbers,
    // Booleans, namespaces, null and undefined) by the builtin type's
    // membership rules.
    bool isType(Atom value, const Traits* type) const {
        if (!type) return true;
        QvmCore* core = aotCoreOf(env_);
        return atomIsObject(value) ? core->isAtomOfType(value, type)
                                   : core->isAtomOfBuiltinType(value, type->builtinType);
    }
    // A clause matched: the frame is linked again before its body runs.
    void reenter() { frame_.reenter(); }
    // No clause matched, or a finally ran: gives up the handler and throws
    // the same value on to the next frame of the core's list.
    [[noreturn]] void passOn() {
        handler_.restore();
        frame_.leave();
        aotRethrow(env_);
    }
    // Normal exit of the method.
    void leave() {
        frame_.leave();
        handler_.restore();
    }
    TryFrame& frame() { return frame_; }

private:
    MethodEnv* env_;
    TryFrame frame_;
    TryFrame::CompiledHandlerScope handler_;
};

} // namespace qvmplus
