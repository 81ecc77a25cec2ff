#include "player/net/p2p/Timer.h"

#include "player/net/p2p/TimerList.h"

namespace rtmfp {

void Timer::onFire(uint32_t) {}

int Timer::setDeadline(uint32_t time) {
    if (flags_ & kCancelled) return 0;
    if (!list_) {
        deadline_ = time;
        return 1;
    }
    Ref<Timer> keep(this);
    list_->remove(this);
    deadline_ = time;
    int inserted = list_->insert(this);
    flags_ |= kRearmed;
    return inserted;
}

void Timer::cancel() {
    flags_ |= kCancelled;
    if (list_) list_->remove(this);
}

int Timer::scheduleIn(uint32_t delay) {
    if (!list_) return 0;
    return list_->schedule(this, delay);
}

int Timer::runIfDue(uint32_t now) {
    if ((flags_ & kCancelled) || timeBefore(now, deadline_)) return 0;
    flags_ &= uint8_t(~kRearmed);
    onFire(now);
    // A callback that cancelled or re-armed the timer has placed it.
    if (flags_ & (kCancelled | kRearmed)) return 1;
    TimerList* list = list_;
    Ref<Timer> keep(this);
    // Run directly (not by fireDue) the timer may still be listed: it leaves
    // under its old deadline.
    if (list) list->remove(this);
    if (period_ >= 1) {
        uint32_t late = now - deadline_;
        deadline_ += (late / uint32_t(period_) + 1) * uint32_t(period_);
        list_ = nullptr;
        if (list && list->insert(this)) list_ = list;
    }
    return 1;
}

CallbackTimer::CallbackTimer(TimerCallback callback, void* context, int retainContext)
    : callback_(callback), context_(context),
      heldContext_(retainContext && context ? static_cast<RefObject*>(context) : nullptr) {}

CallbackTimer::~CallbackTimer() = default;

void stopTimer(Ref<Timer>& timer) {
    if (!timer) return;
    timer->cancel();
    timer.reset();
}

void CallbackTimer::onFire(uint32_t now) {
    if (callback_) callback_(this, now, context_);
}

} // namespace rtmfp
