// The script deadline around one run of script (queued actions, a content
// file's entry scripts, the listeners of an event): arms it on entry unless a run further out armed it
// already, and disarms it on exit only when this scope armed it. A core of a
// worker isolate also takes part in its workers' safepoints for the run.
#pragma once

#include "player/core/PlayerQvmCore.h"
#include "vm/classes/WorkerSafepointScope.h"

namespace player {

class ScriptDeadlineScope {
public:
    explicit ScriptDeadlineScope(PlayerQvmCore* core)
        : safepoints_(core), core_(core),
          armed_(core && !core->scriptDeadlineArmedHere() && core->armScriptDeadline()) {}
    ~ScriptDeadlineScope() {
        if (armed_) core_->disarmScriptDeadline();
    }
    ScriptDeadlineScope(const ScriptDeadlineScope&) = delete;
    ScriptDeadlineScope& operator=(const ScriptDeadlineScope&) = delete;

    bool armed() const { return armed_; }

private:
    qvmplus::WorkerSafepointScope safepoints_;
    PlayerQvmCore* core_;
    bool armed_;
};

} // namespace player
