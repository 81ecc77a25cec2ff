// The player's interval timers: the manager and what it asks of the player
// (clock, frame period, next frame time, the timer-dispatch flag and the
// quit check after each pass).
#pragma once

#include "player/foundation/IntervalHost.h"
#include "player/foundation/IntervalMgr.h"

namespace player {

class CorePlayer;

class CoreIntervals : public IntervalHost {
public:
    explicit CoreIntervals(CorePlayer* player) : player_(player), manager_(this) {}
    IntervalMgr& manager() { return manager_; }

    int32_t timerMs() const override;
    bool limitFramerate() const override;
    double framePeriodMs() const override;
    double nextFrameTimeMs() const override;
    int32_t rootContentVersion() const override;
    void refreshClock(IntervalClock& clock) const override;
    void setTimerDispatch(bool dispatching) override;
    void checkQuitRequested() override;

private:
    CorePlayer* player_;
    IntervalMgr manager_;
};

} // namespace player
