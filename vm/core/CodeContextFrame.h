// Code called from native code runs under the context while the frame is on
// the core's stack: a code-context frame, unlinked on every exit (a catching
// TryFrame restores the list head as well). A null context links nothing.
#pragma once

#include <cstdint>

#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"

namespace qvmplus {

class CodeContextFrame {
public:
    CodeContextFrame(QvmCore* core, CodeContext* context) : core_(core) {
        if (!context) return;
        frame_.previous = core->callFrames;
        frame_.word = reinterpret_cast<uintptr_t>(context) | ScriptCallFrame::kCodeContextBit;
        core->callFrames = &frame_;
        linked_ = true;
    }
    ~CodeContextFrame() {
        if (linked_) core_->callFrames = frame_.previous;
    }
    CodeContextFrame(const CodeContextFrame&) = delete;
    CodeContextFrame& operator=(const CodeContextFrame&) = delete;

private:
    QvmCore* core_;
    ScriptCallFrame frame_;
    bool linked_ = false;
};

} // namespace qvmplus
