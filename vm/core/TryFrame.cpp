#include "vm/core/TryFrame.h"

#include <cstdio>
#include <cstdlib>

#include "gc/GC.h"
#include "vm/core/QvmCoreState.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"

namespace qvmplus {

namespace {
thread_local void* tCompiledHandler = nullptr;

[[noreturn]] void endProcess(QvmCoreState* core, ScriptException* e, const char* why) {
    std::fprintf(stderr, "fatal: uncaught script exception (%s)", why);
    if (e && e->errorId() != 0) {
        std::fprintf(stderr, ": error %d", int(e->errorId()));
        if (String* m = e->message()) {
            (void)core;
            std::fputs(": ", stderr);
            for (int32_t i = 0; i < m->length(); ++i) {
                char16_t c = m->codeUnitAt(i);
                std::fputc(c < 128 ? int(c) : '?', stderr);
            }
        }
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}
}  // namespace

TryFrame::TryFrame(QvmCoreState* core, bool compiled)
    : owner_(core),
      core_(core),
      savedCallFrames_(core->callFrames),
      savedTempTop_(core->gc()->tempTop),
      savedCallStack_(core->callStack),
      compiled_(compiled ? 1 : 0) {
    if (!core->tryFrames) core->onFirstTryFrame();
    previous_ = core->tryFrames;
    core->tryFrames = this;
}

void TryFrame::unlink() {
    if (core_) {
        core_->tryFrames = previous_;
        core_ = nullptr;
    }
}

void TryFrame::restoreFramesAndTempStack() {
    HXgc::GC* gc = owner_->gc();
    if (savedTempTop_) {
        gc->restoreTempStack(savedTempTop_);
    } else if (gc->tempSegment) {
        // Nothing was on the temporary stack at entry: give back everything
        // pushed since.
        gc->popTempStackSegments(nullptr);
        gc->tempTop = gc->tempSegment->start;
    }
    owner_->callFrames = savedCallFrames_;
}

void TryFrame::resumeAfterThrow() {
    unlink();
    owner_->callStack = savedCallStack_;
    restoreFramesAndTempStack();
    owner_->onCatch(kind_);
}

void TryFrame::leave() {
    unlink();
    restoreFramesAndTempStack();
}

void TryFrame::unwindTo(QvmCoreState* core, TryFrame* frame, ScriptException* e) {
    core->currentException = e;
    if (!frame) endProcess(core, e, "no exception frame");
    if (frame->compiled_ && !tCompiledHandler) endProcess(core, e, "no compiled handler installed");
    throw ScriptThrow{e};
}

void* TryFrame::currentCompiledHandler() { return tCompiledHandler; }

TryFrame::CompiledHandlerScope::CompiledHandlerScope(void* handler) : saved_(tCompiledHandler) {
    tCompiledHandler = handler;
}

TryFrame::CompiledHandlerScope::~CompiledHandlerScope() { tCompiledHandler = saved_; }

}  // namespace qvmplus
