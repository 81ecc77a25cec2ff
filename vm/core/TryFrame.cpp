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
} // namespace

void TryFrame::restoreTempStackSlow() {
    // Nothing was on the temporary stack at entry: give back everything
    // pushed since.
    HXgc::GC* gc = owner_->gc();
    gc->popTempStackSegments(nullptr);
    gc->tempTop = gc->tempSegment->start;
}

void TryFrame::resumeAfterThrow() {
    unlink();
    owner_->callStack = savedCallStack_;
    restoreFramesAndTempStack();
    owner_->onCatch(kind_, uintptr_t(this));
}

void TryFrame::unwindTo(QvmCoreState* core, TryFrame* frame, ScriptException* e) {
    core->currentException = e;
    if (!frame) endProcess(core, e, "no exception frame");
    if (frame->compiled_ && !tCompiledHandler) endProcess(core, e, "no compiled handler installed");
    throw ScriptThrow{e};
}

void* TryFrame::currentCompiledHandler() {
    return tCompiledHandler;
}

TryFrame::CompiledHandlerScope::CompiledHandlerScope(void* handler) : saved_(tCompiledHandler) {
    tCompiledHandler = handler;
}

void TryFrame::CompiledHandlerScope::restore() {
    if (restored_) return;
    restored_ = true;
    tCompiledHandler = saved_;
}

} // namespace qvmplus
