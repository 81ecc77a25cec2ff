// What interval timers need of their player: its clock, the limit-framerate
// setting, the frame grid (the root content's frame period and the time of
// the next frame), the root content version, and the hooks around a pass.
// The player object implements it.
#pragma once

#include <cstdint>

namespace player {

class IntervalTimer;
class SecurityContext;
struct IntervalClock;

class IntervalHost {
public:
    virtual ~IntervalHost() = default;

    // The player clock in milliseconds.
    virtual int32_t timerMs() const = 0;
    // The LimitFramerate setting: intervals below 1000/60 ms are raised to it.
    virtual bool limitFramerate() const = 0;
    // The root content's frame interval in milliseconds.
    virtual double framePeriodMs() const = 0;
    // Player-clock time of the next frame.
    virtual double nextFrameTimeMs() const = 0;
    virtual int32_t rootContentVersion() const = 0;
    // The clock, frame period and next frame time into clock, read again
    // after every firing: a host whose readings are cheap together answers
    // them in one call. The default asks the three above.
    virtual void refreshClock(IntervalClock& clock) const;

    // Set while a pass runs timers.
    virtual void setTimerDispatch(bool dispatching) { (void)dispatching; }
    // Runs after every pass.
    virtual void checkQuitRequested() {}
    // The timer is being purged: drop its deferred calls.
    virtual void cancelPendingTimerCalls(IntervalTimer* timer) { (void)timer; }
    // Around each firing (the ".player.timer" span).
    virtual void beginTimerSpan() {}
    virtual void endTimerSpan() {}
    // Whether caller may reach what target created, reporting a refusal.
    virtual bool canAccess(const SecurityContext* caller, const SecurityContext* target) {
        return caller == target;
    }
};

} // namespace player
