#include "gc/WaitNotifyMonitor.h"

#include "gc/Platform.h"
#include "gc/SafepointCoordinator.h"

#include <cstdio>
#include <cstdlib>

namespace HXgc::vmbase {

namespace {

void lockSpilled(void* stackPosition, void* monitor) {
    lockAtSafepoint(stackPosition, static_cast<WaitNotifyMonitor*>(monitor));
}

void waitSpilled(void* stackPosition, void* monitor) {
    waitAtSafepoint(stackPosition, static_cast<WaitNotifyMonitor*>(monitor));
}

struct TimedWait {
    WaitNotifyMonitor* monitor;
    int32_t millis;
    bool timedOut;
};

void timedWaitSpilled(void* stackPosition, void* argument) {
    auto* wait = static_cast<TimedWait*>(argument);
    wait->timedOut = timedWaitAtSafepoint(stackPosition, wait->monitor, wait->millis);
}

void requireHeld(const WaitNotifyMonitor* monitor) {
    if (!monitor->isHeldByCurrentThread()) {
        std::fputs("error: waiting on a monitor the thread does not hold\n", stderr);
        std::abort();
    }
}

} // namespace

WaitNotifyMonitor::WaitNotifyMonitor() {
    if (pthread_cond_init(&m_condition, nullptr) != 0) {
        std::fputs("error: cannot create a condition\n", stderr);
        std::abort();
    }
}

WaitNotifyMonitor::~WaitNotifyMonitor() {
    pthread_cond_destroy(&m_condition);
}

void WaitNotifyMonitor::lock() {
    if (tryLock()) return;
    SafepointParticipant* record = SafepointParticipant::current();
    if (record == nullptr || record->stopped.load() != 0) {
        RecursiveMutex::lock();
        return;
    }
    spillRegistersAndCall(lockSpilled, this);
}

void WaitNotifyMonitor::wait() {
    requireHeld(this);
    if (SafepointParticipant::current() == nullptr) {
        waitPlain();
        return;
    }
    spillRegistersAndCall(waitSpilled, this);
}

void WaitNotifyMonitor::waitPlain() {
    requireHeld(this);
    int32_t depth = releaseForWait();
    platformCondWait(&m_condition, nativeMutex());
    restoreAfterWait(depth);
}

bool WaitNotifyMonitor::waitTimeout(int32_t millis) {
    requireHeld(this);
    int32_t depth = releaseForWait();
    bool timedOut = platformCondTimedWait(&m_condition, nativeMutex(), millis);
    restoreAfterWait(depth);
    return timedOut;
}

bool WaitNotifyMonitor::waitTimeoutAtSafepoint(int32_t millis) {
    requireHeld(this);
    if (SafepointParticipant::current() == nullptr) return waitTimeout(millis);
    TimedWait wait{this, millis, false};
    spillRegistersAndCall(timedWaitSpilled, &wait);
    return wait.timedOut;
}

void WaitNotifyMonitor::notify() {
    platformCondSignal(&m_condition);
}

void WaitNotifyMonitor::notifyAll() {
    platformCondBroadcast(&m_condition);
}

} // namespace HXgc::vmbase
