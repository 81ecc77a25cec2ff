// The player's interval timers: the manager and what it asks of the player
// (clock, frame period, next frame time, the timer-dispatch flag and the
// quit check after each pass, the ".player.timer" span around a firing,
// the legacy calls a purged timer leaves, and the access check of a clear);
// the host of the legacy setInterval, setTimeout and clearInterval too.
#pragma once

#include "player/foundation/IntervalMgr.h"
#include "player/legacy/LegacyIntervalHost.h"
#include "player/telemetry/TelemetrySpan.h"

namespace player {

class CorePlayer;

class CoreIntervals : public LegacyIntervalHost {
public:
    explicit CoreIntervals(CorePlayer* player) : player_(player), manager_(this) {}

    int32_t timerMs() const override;
    bool limitFramerate() const override;
    double framePeriodMs() const override;
    double nextFrameTimeMs() const override;
    int32_t rootContentVersion() const override;
    void refreshClock(IntervalClock& clock) const override;
    void setTimerDispatch(bool dispatching) override;
    void checkQuitRequested() override;
    void cancelPendingTimerCalls(IntervalTimer* timer) override;
    void beginTimerSpan() override;
    void endTimerSpan() override;
    bool canAccess(const SecurityContext* caller, const SecurityContext* target) override;

    // ---- The legacy timers
    LegacyPlayer& legacyPlayer() override;
    IntervalMgr& intervalMgr() override { return manager_; }
    void runPendingActions(int32_t mode) override;
    bool isDeferringLegacyCalls() const override;
    void addPendingTimerCall(IntervalTimer* timer) override;
    void clearUpdateAfterEvent() override;
    bool isClosing() const override;
    bool hasContentError() const override;
    ScriptThread* rootTimeline() override;
    ScriptPlayer* actionMovie() override;
    ScriptObject* atomToObject(ScriptAtom value) override;
    StringRep16* atomToStringRep(ScriptAtom value) override;

private:
    // The span of the firing in progress (firings do not nest: a timer's
    // call runs no pass of its own).
    class TimerSpan : public TelemetrySpan {
    public:
        TimerSpan() : TelemetrySpan(nullptr, nullptr) {}
        void open(Telemetry* sink) { begin(sink, ".player.timer", false); }
        void close() { end(); }
    };

    CorePlayer* player_;
    IntervalMgr manager_;
    TimerSpan span_;
};

} // namespace player
