// An exception frame: a scope object on the machine stack of code that must
// survive a script throw. Constructing it links it at the head of its core's
// frame list (innermost first) and saves the call frames, the call-stack head
// and the collector's temporary-stack top; a throw reaches it as a C++
// exception (ScriptThrow) that its catch site catches. A catch site reads:
//
//     TryFrame frame(core);              // kind 4; may be changed here
//     try {
//         guardedWork();
//     } catch (const ScriptThrow&) {
//         frame.resumeAfterThrow();      // unlink, restore, core->onCatch
//         ScriptException* e = core->currentException;
//         ...                            // handle it, or throw it again
//     }                                  // the destructor leaves the frame
//
// Frames nest strictly, so the innermost C++ catch of ScriptThrow belongs to
// the innermost linked frame.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "vm/core/QvmCoreState.h"

namespace qvmplus {

class CallStackEntry;
class QvmCoreState;
class ScriptException;
struct ScriptCallFrame;

// What travels through the C++ frames between a throw and its catch site;
// the exception itself is the core's currentException.
struct ScriptThrow {
    ScriptException* exception;
};

class TryFrame {
public:
    // How a frame catches, as the throw path reads it (willBeCaught).
    enum Kind : int32_t {
        kCatchAll = 0,
        kCatchAllToo = 1,
        // The player's outermost frames around script entry: what they catch
        // is reported as uncaught.
        kOutermost = 2,
        // Catches only to clean up and throw again.
        kCleanup = 3,
        // Script code: decided by the methods' exception-handler tables.
        kScript = 4,
    };

    // enter: links the frame (compiled false) or, for compiled try blocks,
    // the frame of enterCompiled.
    explicit TryFrame(QvmCoreState* core, bool compiled = false)
        : owner_(core), core_(core), savedCallFrames_(core->callFrames), savedTempTop_(core->gc()->tempTop),
          savedCallStack_(core->callStack), compiled_(compiled ? 1 : 0) {
        if (!core->tryFrames) core->onFirstTryFrame();
        previous_ = core->tryFrames;
        core->tryFrames = this;
    }
    ~TryFrame() { leave(); }
    TryFrame(const TryFrame&) = delete;
    TryFrame& operator=(const TryFrame&) = delete;

    // Links an unlinked frame again as the innermost one, saving the core's
    // state anew (a compiled catch clause that matched re-enters its
    // method's frame, so that later throws of the method come back to it).
    void reenter() {
        if (core_) return;
        core_ = owner_;
        savedCallFrames_ = owner_->callFrames;
        savedTempTop_ = owner_->gc()->tempTop;
        savedCallStack_ = owner_->callStack;
        if (!owner_->tryFrames) owner_->onFirstTryFrame();
        previous_ = owner_->tryFrames;
        owner_->tryFrames = this;
    }
    // After a throw reached this frame: unlinks it, restores the call frames,
    // the call-stack head and the temporary-stack top, then tells the core
    // (onCatch) with the frame's kind and address.
    void resumeAfterThrow();
    // Normal exit: when linked, unlinks the frame; always restores the
    // temporary-stack top and the call frames (not the call-stack head, which
    // nested code restored itself).
    void leave() {
        unlink();
        restoreFramesAndTempStack();
    }
    // Makes e the core's currentException and carries it to frame (the
    // innermost one). With no frame, or a compiled frame without a current
    // handler on this thread, the process ends with a diagnostic.
    [[noreturn]] static void unwindTo(QvmCoreState* core, TryFrame* frame, ScriptException* e);

    void setKind(Kind kind) { kind_ = kind; }
    Kind kind() const { return kind_; }
    bool isCompiled() const { return compiled_ != 0; }
    bool isLinked() const { return core_ != nullptr; }
    TryFrame* previous() const { return previous_; }

    // The current handler of compiled try blocks, one per thread: a compiled
    // try block installs itself for its extent (CompiledHandlerScope).
    static void* currentCompiledHandler();

    class CompiledHandlerScope {
    public:
        explicit CompiledHandlerScope(void* handler);
        ~CompiledHandlerScope() { restore(); }
        // Makes the previous handler current again (once; the destructor
        // then does nothing): a compiled method that passes an exception on
        // gives up its handler before the throw.
        void restore();
        CompiledHandlerScope(const CompiledHandlerScope&) = delete;
        CompiledHandlerScope& operator=(const CompiledHandlerScope&) = delete;

    private:
        void* saved_;
        bool restored_ = false;
    };

private:
    void unlink() {
        if (core_) {
            core_->tryFrames = previous_;
            core_ = nullptr;
        }
    }
    void restoreFramesAndTempStack() {
        HXgc::GC* gc = owner_->gc();
        if (savedTempTop_)
            gc->restoreTempStack(savedTempTop_);
        else if (gc->tempSegment)
            restoreTempStackSlow();
        owner_->callFrames = savedCallFrames_;
    }
    void restoreTempStackSlow();

    // The owner core's collector: the frame is left on the core's thread.
    QvmCoreState* owner_;
    QvmCoreState* core_; // null while not linked
    TryFrame* previous_ = nullptr;
    ScriptCallFrame* savedCallFrames_;
    char* savedTempTop_;
    CallStackEntry* savedCallStack_;
    Kind kind_ = kScript;
    int32_t compiled_;
};

} // namespace qvmplus
