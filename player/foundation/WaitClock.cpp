#include "player/foundation/WaitClock.h"

#include <atomic>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/ThreadWaits.h"

namespace player {

namespace {

WaitClock realClock;
std::atomic<WaitClock*> installed{nullptr};

} // namespace

int32_t WaitClock::conditionWaitMs(pthread_cond_t* condition, PlatformCriticalSection* section, uint32_t ms,
                                   Ready, const void*) {
    return player::conditionWaitMs(condition, section, ms);
}

void WaitClock::sleepMs(uint32_t ms) {
    player::sleepMs(ms);
}

WaitClock& waitClock() {
    WaitClock* clock = installed.load(std::memory_order_acquire);
    return clock ? *clock : realClock;
}

void setWaitClock(WaitClock* clock) {
    installed.store(clock, std::memory_order_release);
}

} // namespace player
