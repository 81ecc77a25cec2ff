// Everything time-driven in the library (retransmission, keep-alive,
// handshake retries, group heartbeats) is a Timer in a TimerList. Times are
// unsigned 32-bit readings of the list's clock compared by wrap-around, so
// any two less than 2^31 ticks apart compare correctly.
#pragma once

#include <cstdint>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class TimerList;

// a before b when (a − b) as a signed 32-bit number is negative.
inline int timeBefore(uint32_t a, uint32_t b) {
    return int32_t(a - b) < 0;
}

class Timer : public RefObject {
public:
    static constexpr uint8_t kCancelled = 1;
    static constexpr uint8_t kRearmed = 2;

    // Does nothing in the base.
    virtual void onFire(uint32_t now);

    // 0 for a cancelled timer. In a list, the timer is re-sorted and marked
    // re-armed; a one-shot timer that ran is scheduled again in its list.
    int setDeadline(uint32_t time);
    // For good: the timer leaves its list and never runs again.
    void cancel();
    // Schedules in the timer's own list; 0 without one.
    int scheduleIn(uint32_t delay);
    // 1 when the timer ran. A periodic timer whose callback neither
    // cancelled nor re-armed it goes back in its list at the first whole
    // period after now: missed periods are skipped, never made up.
    int runIfDue(uint32_t now);

    uint32_t deadline() const { return deadline_; }
    int32_t period() const { return period_; }
    TimerList* list() const { return list_; }
    int isCancelled() const { return (flags_ & kCancelled) != 0; }

private:
    friend class TimerList;
    friend class SortedTimerList;

    uint32_t deadline_ = 0;
    int32_t period_ = 0;
    // Kept after a one-shot run, so a new deadline re-arms it in place.
    TimerList* list_ = nullptr;
    uint8_t flags_ = 0;
};

using TimerCallback = void (*)(Timer* timer, uint32_t now, void* context);

// The ordinary timer: calls a function with a context, which it may hold
// (retainContext) when the context is a library object.
class CallbackTimer : public Timer {
public:
    CallbackTimer(TimerCallback callback, void* context, int retainContext);
    ~CallbackTimer() override;
    void onFire(uint32_t now) override;

private:
    TimerCallback callback_;
    void* context_;
    // The context, when the timer holds it (it is then a library object).
    Ref<RefObject> heldContext_;
};

// Cancels a held timer and lets it go; an empty one is left alone.
void stopTimer(Ref<Timer>& timer);

} // namespace rtmfp
