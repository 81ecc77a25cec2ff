// Something that runs periodically on the main thread: registered with the
// player's IntervalMgr and fired by its passes, not by a platform timer.
// Timers faster than the frame rate fire on a 60 Hz grid, by a pattern of 32
// sixtieth-second ticks worked out from the interval.
#pragma once

#include <cstdint>

#include "player/foundation/HiddenPointer.h"
#include "player/foundation/IntervalHost.h"

namespace player {

class ScriptPlayer;
class SecurityContext;

// What timers' decisions read of their host: read once for a run of timers;
// the clock and the frame grid again after each firing, since the script a
// firing runs may change the frame rate and the clock moves on while it
// runs. The frame-rate limit is a configuration setting no script changes.
struct IntervalClock {
    explicit IntervalClock(const IntervalHost* host) { read(host); }
    void read(const IntervalHost* host);
    // All but the frame-rate limit.
    void refresh(const IntervalHost* host) { host->refreshClock(*this); }

    // Whole milliseconds (the host's clock is an integer count).
    double now = 0;
    bool limitFramerate = false;
    double framePeriodMs = 0;
    double nextFrameTimeMs = 0;
};

class alignas(64) IntervalTimer {
public:
    static constexpr double kTickMs = 1000.0 / 60.0;
    static constexpr int32_t kPatternTicks = 32;

    // interval: milliseconds as supplied; target: the content file the timer
    // belongs to (null for none); context: the creator's, null for none.
    IntervalTimer(double interval, bool repeat, IntervalHost* host, ScriptPlayer* target,
                  const SecurityContext* context);
    virtual ~IntervalTimer() = default;
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    virtual void fire() = 0;
    // Makes the timer done when what it fires at has gone.
    virtual void checkTarget() {}
    virtual void rearm() { schedule(); }
    // The timer is removed with its content file.
    virtual void detach() {}

    // The interval, raised to one sixtieth of a second while the host limits
    // the frame rate.
    double effectiveInterval() const;
    // Player-clock time of the next firing.
    double nextDue() const;
    // Works out the due time of the current firing (at creation and right
    // before each firing), re-phased to the clock after a jump, and the next
    // grid tick of a fast timer.
    void schedule();
    // Mode 0 in the frame pass, 1 in the short pass.
    void checkAndFire(int32_t mode, int32_t passCounter);
    // The same over a clock read before; a firing reads it again.
    void checkAndFire(int32_t mode, int32_t passCounter, IntervalClock& clock);
    // What a pass decides without a call for most timers: true when the
    // timer is done or, having no target check, not yet due; checkAndFire
    // would then do nothing.
    bool skipsPass(const IntervalClock& clock) const {
        if (done_) return true;
        return !checksTarget_ && nextDue(clock) >= clock.now + 1;
    }

    double interval() const { return interval_; }
    double due() const { return due_; }
    bool isDone() const { return done_; }
    void setDone() {
        if (!done_ && doneCounter_) ++*doneCounter_;
        done_ = true;
    }
    bool repeats() const { return repeat_; }
    bool firesOnTick(int32_t tick) const { return tickPattern_[tick & (kPatternTicks - 1)]; }
    ScriptPlayer* target() const { return target_.get(); }
    const SecurityContext* securityContext() const { return context_; }
    IntervalHost* host() const { return host_; }

protected:
    void computeTickPattern();
    // For a class whose checkTarget does nothing: passes then skip a timer
    // that is not due without calling into it.
    void declareNoTargetCheck() { checksTarget_ = false; }

private:
    double effectiveInterval(bool limitFramerate) const {
        if (limitFramerate && !(interval_ >= kTickMs)) return kTickMs;
        return interval_;
    }
    double nextDue(const IntervalClock& clock) const {
        const double interval = effectiveInterval(clock.limitFramerate);
        if (clock.limitFramerate && clock.framePeriodMs > interval) return alignedDue_;
        return due_ + interval;
    }
    void schedule(const IntervalClock& clock);

private:
    friend class IntervalMgr;

    // What a pass reads of a timer that is not due comes first, within the
    // first cache line (the class is aligned to one).
    double interval_;
    IntervalHost* host_;
    double due_ = 0;
    double alignedDue_ = 0;
    int32_t createdPass_ = 0;
    bool done_ = false;
    bool repeat_;
    bool aligned_ = false;
    bool scheduled_ = false;
    bool checksTarget_ = true;
    // The manager's count of finished timers, once it holds the timer.
    uint32_t* doneCounter_ = nullptr;
    HiddenPointer<ScriptPlayer> target_;
    const SecurityContext* context_;
    bool tickPattern_[kPatternTicks] = {};
};

} // namespace player
