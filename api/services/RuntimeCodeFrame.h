// Runtime code runs while the frame is on the core's stack: a code-context
// frame of the runtime toplevel's context, unlinked on every exit (a
// catching TryFrame restores the list head as well). A null context links
// nothing.
#pragma once

#include <cstdint>

#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"

namespace player {

class RuntimeCodeFrame {
public:
    RuntimeCodeFrame(qvmplus::QvmCore* core, qvmplus::CodeContext* context) : core_(core) {
        if (!context) return;
        frame_.previous = core->callFrames;
        frame_.word = reinterpret_cast<uintptr_t>(context) | qvmplus::ScriptCallFrame::kCodeContextBit;
        core->callFrames = &frame_;
        linked_ = true;
    }
    ~RuntimeCodeFrame() {
        if (linked_) core_->callFrames = frame_.previous;
    }
    RuntimeCodeFrame(const RuntimeCodeFrame&) = delete;
    RuntimeCodeFrame& operator=(const RuntimeCodeFrame&) = delete;

private:
    qvmplus::QvmCore* core_;
    qvmplus::ScriptCallFrame frame_;
    bool linked_ = false;
};

} // namespace player
