#include "host/foundation/HostClock.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "host/foundation/RunLoopRegistry.h"

namespace hostfoundation {

namespace {

std::mutex switchLock;
std::atomic<bool> virtualMode{false};
// Virtual monotonic nanoseconds.
std::atomic<int64_t> virtualNanos{0};
// Virtual system seconds minus virtual monotonic seconds.
std::atomic<double> virtualSystemOffset{0.0};
// Added to the real monotonic clock so that it goes on from a virtual
// reading that ran ahead of it.
std::atomic<int64_t> realOffset{0};

int64_t rawMonotonic() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

int64_t HostClock::realNowNanos() {
    return rawMonotonic() + realOffset.load(std::memory_order_relaxed);
}

double HostClock::realSystemNow() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int64_t HostClock::nowNanos() {
    if (virtualMode.load(std::memory_order_acquire)) return virtualNanos.load(std::memory_order_acquire);
    return realNowNanos();
}

double HostClock::systemNow() {
    if (virtualMode.load(std::memory_order_acquire))
        return double(virtualNanos.load(std::memory_order_acquire)) * 1e-9 +
               virtualSystemOffset.load(std::memory_order_relaxed);
    return realSystemNow();
}

bool HostClock::isVirtual() {
    return virtualMode.load(std::memory_order_acquire);
}

void HostClock::useVirtual() {
    useVirtual(double(nowNanos()) * 1e-9, systemNow());
}

void HostClock::useVirtual(double monotonicStart, double systemStart) {
    {
        std::lock_guard<std::mutex> hold(switchLock);
        int64_t start = secondsToNanos(monotonicStart);
        int64_t current = nowNanos();
        if (start < current) start = current;
        virtualSystemOffset.store(systemStart - double(start) * 1e-9, std::memory_order_relaxed);
        virtualNanos.store(start, std::memory_order_release);
        virtualMode.store(true, std::memory_order_release);
    }
    wakeRunLoops(nullptr);
}

void HostClock::useReal() {
    {
        std::lock_guard<std::mutex> hold(switchLock);
        if (!virtualMode.load(std::memory_order_acquire)) return;
        int64_t ahead = virtualNanos.load(std::memory_order_acquire) - rawMonotonic();
        if (ahead > realOffset.load(std::memory_order_relaxed))
            realOffset.store(ahead, std::memory_order_relaxed);
        virtualMode.store(false, std::memory_order_release);
    }
    wakeRunLoops(nullptr);
}

void HostClock::advanceToNanos(int64_t when) {
    if (!virtualMode.load(std::memory_order_acquire)) return;
    int64_t current = virtualNanos.load(std::memory_order_acquire);
    while (when > current && !virtualNanos.compare_exchange_weak(current, when, std::memory_order_acq_rel,
                                                                 std::memory_order_acquire)) {
    }
    if (when > current) wakeRunLoops(currentThreadRunLoop());
}

void HostClock::advanceBy(double seconds) {
    if (seconds > 0) advanceToNanos(nowNanos() + secondsToNanos(seconds));
}

} // namespace hostfoundation
