// The spin lock of the memory manager (heap, fixed-size classes, enter lock)
// and its scope guard.
#pragma once

#include "host/mach/HostKernel.h"

namespace HXgc {

class GCSpinLock {
public:
    // The uncontended case stays inline: one exchange to take, one store to
    // give back; only a held lock goes to the kernel layer's wait loop.
    void acquire() {
        if (__builtin_expect(lock_.word.exchange(1, std::memory_order_acquire) != 0, 0))
            hostkernel::spinLockLock(&lock_);
    }
    void release() { lock_.word.store(0, std::memory_order_release); }
    bool tryAcquire() { return hostkernel::spinLockTry(&lock_); }
    // Back to the unlocked state without regard to a holder (teardown only).
    void reset() { lock_.word.store(0, std::memory_order_release); }

private:
    hostkernel::SpinLock lock_;
};

// Holds a GCSpinLock for the lifetime of the scope.
class GCAcquireSpinlock {
public:
    explicit GCAcquireSpinlock(GCSpinLock& lock) : lock_(lock) { lock_.acquire(); }
    ~GCAcquireSpinlock() { lock_.release(); }
    GCAcquireSpinlock(const GCAcquireSpinlock&) = delete;
    GCAcquireSpinlock& operator=(const GCAcquireSpinlock&) = delete;

private:
    GCSpinLock& lock_;
};

} // namespace HXgc
