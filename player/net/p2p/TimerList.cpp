#include "player/net/p2p/TimerList.h"

namespace rtmfp {

namespace {
Timer* asTimer(const void* element) {
    return static_cast<Timer*>(static_cast<RefObject*>(const_cast<void*>(element)));
}
} // namespace

int timerBefore(const void* x, const void* y) {
    if (!y) return 0;
    const Timer* a = asTimer(x);
    const Timer* b = asTimer(y);
    if (a->deadline() == b->deadline())
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    return timeBefore(a->deadline(), b->deadline());
}

int TimerList::schedule(Timer* timer, uint32_t delay) {
    if (!timer || (timer->list_ && timer->list_ != this)) return 0;
    if (!timer->setDeadline(now() + delay)) return 0;
    if (!timer->list_) {
        if (!insert(timer)) return 0;
        timer->list_ = this;
    }
    return 1;
}

int TimerList::scheduleRepeating(Timer* timer, uint32_t delay, int32_t period) {
    if (!timer || period < 0 || timer->isCancelled()) return 0;
    timer->period_ = period;
    return schedule(timer, delay);
}

int TimerList::fireDue() {
    uint32_t at = now();
    int ran = 0;
    for (Timer* timer = first(); timer && !timeBefore(at, timer->deadline()); timer = first()) {
        Ref<Timer> running(timer);
        removeFirst();
        timer->runIfDue(at);
        ++ran;
    }
    return ran;
}

int32_t TimerList::timeUntilNext(int32_t limit) {
    Timer* timer = first();
    if (!timer) return limit;
    uint32_t at = now();
    if (!timeBefore(at, timer->deadline())) return 0;
    int32_t ahead = int32_t(timer->deadline() - at);
    return ahead < limit ? ahead : limit;
}

int TimerList::nextDeadline(uint32_t* out) {
    Timer* timer = first();
    if (!timer) return 0;
    *out = timer->deadline();
    return 1;
}

SortedTimerList::SortedTimerList(Clock clock, void* clockContext, ChangeHook changed, void* changedContext)
    : timers_(timerBefore, samePointer, retainObject, releaseObject), clock_(clock),
      clockContext_(clockContext), changed_(changed), changedContext_(changedContext) {}

SortedTimerList::~SortedTimerList() {
    for (void* element = timers_.first(); element; element = timers_.first()) {
        asTimer(element)->list_ = nullptr;
        timers_.removeFirst();
    }
}

void SortedTimerList::onChanged() {
    if (changed_) changed_(changedContext_);
}

int SortedTimerList::remove(Timer* timer) {
    if (!timers_.removeElement(static_cast<RefObject*>(timer))) return 0;
    onChanged();
    return 1;
}

Timer* SortedTimerList::first() {
    return timers_.first() ? asTimer(timers_.first()) : nullptr;
}

void SortedTimerList::removeFirst() {
    timers_.removeFirst();
    onChanged();
}

int SortedTimerList::insert(Timer* timer) {
    if (!timer) return 0;
    if (!timers_.insert(static_cast<RefObject*>(timer))) return 0;
    onChanged();
    return 1;
}

} // namespace rtmfp
