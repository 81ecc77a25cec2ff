// The timers of the legacy setInterval and setTimeout: a function, or a
// method of an object named by its handle, called with the arguments given
// after the interval. The name, the handle and the arguments are kept in a
// root of the player's collector for the timer's life; the object and box
// arguments are counted.
#pragma once

#include <cstdint>

#include "player/foundation/IntervalTimer.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class LegacyIntervalHost;
struct LegacyNativeCall;
class ScriptObject;
class ScriptObjectHandle;
class StringRep16;

class LegacyIntervalTimer : public IntervalTimer {
public:
    // methodName null: the target is itself the function to call.
    LegacyIntervalTimer(double interval, bool repeat, LegacyIntervalHost* host, ScriptPlayer* content,
                        const SecurityContext* context, ScriptObject* target, StringRep16* methodName,
                        int32_t argumentCount, const ScriptAtom* arguments);
    // Releases the arguments and the root.
    ~LegacyIntervalTimer() override;

    // Calls the function with the arguments on the operand stack and
    // completes the call, unless the player defers it: then it leaves a
    // pending record naming this timer, and rearm completes it later.
    void fire() override;
    // Done once the target no longer resolves.
    void checkTarget() override;
    // Completes a deferred call (drops its result), then schedules.
    void rearm() override;

    // Undefined when the target is called itself.
    ScriptAtom methodName() const { return slots_[kNameSlot]; }
    int32_t argumentCount() const { return argumentCount_; }
    ScriptAtom argument(int32_t index) const { return slots_[kFirstArgumentSlot + index]; }
    ScriptObjectHandle* targetHandle() const;

private:
    enum : int32_t { kNameSlot = 0, kHandleSlot = 1, kFirstArgumentSlot = 2 };

    LegacyIntervalHost* legacyHost_;
    int32_t argumentCount_;
    // The rooted slots: the name, the handle, then the arguments.
    ScriptAtom* slots_;
};

// Makes a legacy timer and adds it to the host's IntervalMgr. Null with id 0
// when it cannot be made or added.
LegacyIntervalTimer* createLegacyInterval(LegacyIntervalHost* host, double interval, bool repeat,
                                          ScriptObject* target, StringRep16* methodName,
                                          int32_t argumentCount, const ScriptAtom* arguments,
                                          ScriptPlayer* content, const SecurityContext* context, double& id);

// The legacy native class of the interval calls; the call's native data
// selects the method.
enum LegacyIntervalMethod : uintptr_t {
    kLegacySetInterval = 0,
    kLegacyClearInterval = 1,
    kLegacySetTimeout = 2,
};
constexpr int32_t kLegacyIntervalNativeClass = 250;
// A malformed call (missing or undefined arguments, a target that is no
// object, a target the caller may not access) does nothing and leaves the
// result undefined; set calls answer the new id.
void legacyIntervalNative(LegacyIntervalHost& host, LegacyNativeCall& call);

} // namespace player
