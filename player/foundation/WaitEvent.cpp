#include "player/foundation/WaitEvent.h"

#include <errno.h>
#include <time.h>

#include <cmath>

#include "player/foundation/PlayerClock.h"
#include "player/foundation/PosixLock.h"

namespace player {

WaitEvent::WaitEvent(void* owner) : owner_(owner) {
    pthread_cond_init(&condition_, nullptr);
    pthread_mutex_init(&mutex_, nullptr);
}

WaitEvent::~WaitEvent() {
    pthread_cond_destroy(&condition_);
    pthread_mutex_destroy(&mutex_);
}

void WaitEvent::signal() {
    {
        PosixLock hold(&mutex_);
        signalled_ = true;
    }
    pthread_cond_signal(&condition_);
}

void WaitEvent::reset() {
    // Under the mutex: a reset racing a signal must not be a data race.
    PosixLock hold(&mutex_);
    signalled_ = false;
}

int32_t WaitEvent::wait(uint32_t ms) {
    PosixLock hold(&mutex_);
    if (ms == 0xFFFFFFFFu) {
        while (!signalled_) pthread_cond_wait(&condition_, &mutex_);
    } else {
        // The deadline on the wall clock, which the condition measures.
        double seconds = (double(ms) + wallClockMs()) / 1000.0;
        double whole = std::floor(seconds);
        struct timespec deadline;
        deadline.tv_sec = time_t(whole);
        deadline.tv_nsec = long((seconds - whole) * 1000000000.0);
        if (deadline.tv_nsec > 999999999L) deadline.tv_nsec = 999999999L;
        int rc = 0;
        while (!signalled_ && rc == 0) rc = pthread_cond_timedwait(&condition_, &mutex_, &deadline);
        if (rc == ETIMEDOUT) return 1;
    }
    signalled_ = false;
    return 0;
}

} // namespace player
