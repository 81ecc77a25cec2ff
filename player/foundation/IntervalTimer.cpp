#include "player/foundation/IntervalTimer.h"

#include <cmath>

#include "player/foundation/ContentVersions.h"
#include "player/foundation/IntervalHost.h"

namespace player {

IntervalTimer::IntervalTimer(double interval, bool repeat, IntervalHost* host, ScriptPlayer* target,
                             const SecurityContext* context)
    : interval_(interval), host_(host), repeat_(repeat), target_(target), context_(context) {
    computeTickPattern();
    schedule();
}

void IntervalClock::read(const IntervalHost* host) {
    limitFramerate = host->limitFramerate();
    refresh(host);
}

void IntervalHost::refreshClock(IntervalClock& clock) const {
    clock.now = double(timerMs());
    clock.framePeriodMs = framePeriodMs();
    clock.nextFrameTimeMs = nextFrameTimeMs();
}

double IntervalTimer::effectiveInterval() const {
    return effectiveInterval(host_->limitFramerate());
}

void IntervalTimer::computeTickPattern() {
    const double interval = effectiveInterval();
    double x = interval;
    for (int32_t i = 0; i < kPatternTicks; ++i) {
        x -= kTickMs;
        tickPattern_[i] = x <= 0;
        if (tickPattern_[i]) x += interval;
    }
}

double IntervalTimer::nextDue() const {
    return nextDue(IntervalClock(host_));
}

void IntervalTimer::schedule() {
    schedule(IntervalClock(host_));
}

void IntervalTimer::schedule(const IntervalClock& clock) {
    const double now = clock.now;
    const double interval = effectiveInterval(clock.limitFramerate);
    if (!scheduled_) {
        due_ = now;
    } else {
        const double next = nextDue(clock);
        due_ = next;
        // The clock jumped (a sleep) or the timer fell far behind: keep the
        // phase, but start from now instead of catching up firing by firing.
        if (now > next + 2 * interval || now < next - 2 * interval) {
            if (interval > 0) {
                double phase = std::fmod(next - now, interval);
                if (phase < 0) phase += interval;
                due_ = now + phase;
            } else {
                due_ = now;
            }
        }
    }
    if (interval < clock.framePeriodMs) {
        // The sixtieth-second tick holding due, and the next frame's.
        const int64_t tick = int64_t((due_ + 1) * 0.06);
        const int64_t frameTick = int64_t(clock.nextFrameTimeMs * 0.06);
        int64_t i = 0;
        while (i < kPatternTicks && !tickPattern_[(tick + 1 + i) & (kPatternTicks - 1)]) ++i;
        if (tick + 1 + i == frameTick) {
            alignedDue_ = clock.nextFrameTimeMs;
            aligned_ = true;
        } else {
            alignedDue_ = double(tick + 1 + i) * kTickMs;
            aligned_ = false;
        }
    }
    scheduled_ = true;
}

void IntervalTimer::checkAndFire(int32_t mode, int32_t passCounter) {
    IntervalClock clock(host_);
    checkAndFire(mode, passCounter, clock);
}

void IntervalTimer::checkAndFire(int32_t mode, int32_t passCounter, IntervalClock& clock) {
    if (done_) return;
    // The short pass serves only timers not slower than the frames.
    if (mode == 1 && effectiveInterval(clock.limitFramerate) > clock.framePeriodMs) return;
    if (checksTarget_) {
        checkTarget();
        if (done_) return;
    }
    // now < floor(due) without the call: the clock reads whole milliseconds,
    // and a NaN due is not early either way.
    if (nextDue(clock) >= clock.now + 1) return;
    // Not in the pass that created it; older content lets a zero interval
    // created during a pass fire in that pass.
    if (createdPass_ == passCounter &&
        (host_->rootContentVersion() >= contentversion::kTimersWaitForPass || interval_ != 0))
        return;
    host_->beginTimerSpan();
    schedule(clock);
    fire();
    host_->endTimerSpan();
    clock.refresh(host_);
}

} // namespace player
