// Timer lists. The owner's event loop asks `timeUntilNext` how long it may
// sleep and, when it wakes, runs `fireDue`. SortedTimerList keeps its timers
// in a skip list by deadline (ties by address, so distinct timers never tie):
// scheduling and cancelling are logarithmic, the earliest deadline constant
// time. Its clock and its reaction to a moved earliest deadline (re-arming
// the loop's wake-up) are the owner's.
#pragma once

#include <cstdint>

#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/SortedList.h"
#include "player/net/p2p/Timer.h"

namespace rtmfp {

class TimerList {
public:
    virtual ~TimerList() = default;

    // After the set changed: the earliest deadline may have moved.
    virtual void onChanged() {}
    virtual int remove(Timer* timer) = 0;
    virtual uint32_t now() = 0;
    virtual Timer* first() = 0;
    virtual void removeFirst() = 0;
    virtual int insert(Timer* timer) = 0;

    // 0 for null or a timer of another list. Deadline now() + delay (a
    // cancelled timer fails); a timer of no list joins this one.
    int schedule(Timer* timer, uint32_t delay);
    // A period of 0 makes a one-shot timer; a negative one is refused.
    int scheduleRepeating(Timer* timer, uint32_t delay, int32_t period);
    // Runs every timer due at one reading of the clock, earliest first,
    // including those that callbacks schedule at or before it; answers how
    // many ran.
    int fireDue();
    // limit without timers, 0 once the earliest is due, else the smaller of
    // its distance and limit.
    int32_t timeUntilNext(int32_t limit);
    int nextDeadline(uint32_t* out);
};

// `timerBefore` as a less function of timers: the earlier deadline, the
// lower address on equal deadlines; 0 when y is null.
int timerBefore(const void* x, const void* y);

class SortedTimerList : public RefObject, public TimerList {
public:
    using Clock = uint32_t (*)(void* context);
    using ChangeHook = void (*)(void* context);

    // clock(context) gives now(); changed(context), when given, runs after
    // every change to the set.
    SortedTimerList(Clock clock, void* clockContext, ChangeHook changed = nullptr,
                    void* changedContext = nullptr);
    // Scheduled timers are released and forget this list.
    ~SortedTimerList() override;

    void onChanged() override;
    int remove(Timer* timer) override;
    uint32_t now() override { return clock_(clockContext_); }
    Timer* first() override;
    void removeFirst() override;
    int insert(Timer* timer) override;

    int32_t count() const { return timers_.count(); }

private:
    SortedList timers_;
    Clock clock_;
    void* clockContext_;
    ChangeHook changed_;
    void* changedContext_;
};

} // namespace rtmfp
