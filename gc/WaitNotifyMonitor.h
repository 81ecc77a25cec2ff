// A recursive mutex with one condition variable. Taking it when contended and
// waiting on it are safepoint-aware: a thread that takes part in safepoints
// counts as stopped while it blocks here, so a safepoint task of another
// thread does not wait for it.
#pragma once

#include "gc/RecursiveMutex.h"

#include <pthread.h>

#include <cstdint>

namespace HXgc::vmbase {

class WaitNotifyMonitor : public RecursiveMutex {
public:
    WaitNotifyMonitor();
    virtual ~WaitNotifyMonitor();

    // Safepoint-aware lock. RecursiveMutex::lock is the plain one.
    void lock();
    void unlock() { RecursiveMutex::unlock(); }

    // Safepoint-aware wait; the caller holds the monitor, however often. The
    // monitor is released completely while waiting and held again as often
    // afterwards.
    void wait();
    // Waits at most `millis` milliseconds; true when the time ran out. Not
    // safepoint-aware, and a notification is not told apart from a spurious
    // wake-up: callers recheck their condition.
    bool waitTimeout(int32_t millis);
    // The safepoint-aware form of waitTimeout.
    bool waitTimeoutAtSafepoint(int32_t millis);
    // The plain wait under the safepoint-aware one.
    void waitPlain();

    void notify();
    void notifyAll();

private:
    pthread_cond_t m_condition;
};

} // namespace HXgc::vmbase
