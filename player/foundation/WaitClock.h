// The timed waits of the player's service threads and shutdown loops, behind
// one replaceable object so that tests can run ten-second idle limits and
// minute-long deadlines on a fake clock instead of the real one.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace player {

class PlatformCriticalSection;

class WaitClock {
public:
    virtual ~WaitClock() = default;
    // What the waiter waits for, read under the section: a clock that
    // cannot block on the real time limit polls it instead of trusting
    // wake-ups alone.
    using Ready = bool (*)(const void* argument);

    // As conditionWaitMs: 1 unless the limit ran out (0). ready may be null.
    virtual int32_t conditionWaitMs(pthread_cond_t* condition, PlatformCriticalSection* section, uint32_t ms,
                                    Ready ready, const void* argument);
    // As sleepMs.
    virtual void sleepMs(uint32_t ms);
};

// The clock in use: the real one unless a test installed its own.
WaitClock& waitClock();
// Null restores the real clock.
void setWaitClock(WaitClock* clock);

} // namespace player
