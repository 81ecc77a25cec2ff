// What the legacy setInterval, setTimeout and clearInterval need of their
// player beyond the timers' own needs: the legacy player whose calls they
// make (the operand stack, calling a function, the current security
// context), running the actions a call queued, the deferred-call list and
// the update-after-event flag, the conversions of the native call's
// arguments and the content whose code runs. The player's interval timers
// implement it; the legacy player hands it out (legacyIntervalHost).
#pragma once

#include <cstdint>

#include "player/foundation/IntervalHost.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class IntervalMgr;
class QuillonStack;
class ScriptPlayer;
class ScriptThread;
class StringRep16;

class LegacyIntervalHost : public IntervalHost {
public:
    // The player whose legacy calls the timers make.
    virtual LegacyPlayer& legacyPlayer() = 0;

    virtual IntervalMgr& intervalMgr() = 0;

    virtual void runPendingActions(int32_t mode) = 0;
    // While legacy calls are being deferred, a firing timer leaves its call
    // in the pending-call list instead of completing it.
    virtual bool isDeferringLegacyCalls() const = 0;
    // Appends an interval-timer record naming the timer to the pending-call
    // list (cancelPendingTimerCalls marks it cancelled).
    virtual void addPendingTimerCall(IntervalTimer* timer) = 0;
    virtual void clearUpdateAfterEvent() = 0;
    virtual bool isClosing() const { return false; }
    virtual bool hasContentError() const { return false; }

    // The root content file's timeline, the caller of timer calls.
    virtual ScriptThread* rootTimeline() = 0;
    // The content whose legacy code is running.
    virtual ScriptPlayer* actionMovie() = 0;

    // The legacy object of a value (ToObject for primitives), or null.
    virtual ScriptObject* atomToObject(ScriptAtom value) = 0;
    // The legacy text of a value as a string.
    virtual StringRep16* atomToStringRep(ScriptAtom value) = 0;
};

} // namespace player
