// Player events raised from outside script (a finished job, a process's
// output, an extension's status) run their listeners in the code context the
// target was made in; a script error no listener catches is the target's
// uncaught error, and the caller carries on.
#pragma once

#include "player/core/EventDispatcherObject.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/TryFrame.h"

namespace qvmplus {

// Runs body so; nothing runs without a player core.
template <class Body>
void runReportingUncaught(EventDispatcherObject* target, Body&& body) {
    player::PlayerQvmCore* core = target->playerCore();
    if (!core) return;
    CodeContextFrame code(core, target->creationCodeContext());
    TryFrame frame(core);
    try {
        body(core);
    } catch (const ScriptThrow& e) {
        frame.resumeAfterThrow();
        core->reportUncaughtErrorFor(e.exception, target);
    }
}

} // namespace qvmplus
