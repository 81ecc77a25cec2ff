// A mutex that its owner may lock again; it is free once unlocked as often as
// it was locked.
//
// The recursion is counted here over a plain mutex rather than left to the
// recursive mutex kind of the thread library, because a condition wait on a
// recursive mutex held more than once does not release it there. A monitor
// wait (WaitNotifyMonitor) must release it completely and restore the depth.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace HXgc::vmbase {

class RecursiveMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    // Takes the mutex, waiting while another thread holds it.
    void lock();
    // Takes the mutex when that needs no waiting.
    bool tryLock();
    void unlock();
    // True when the calling thread holds the mutex.
    bool isHeldByCurrentThread() const;

protected:
    // Gives the mutex up completely ahead of a condition wait and returns the
    // depth to restore afterwards; the underlying mutex stays locked.
    int32_t releaseForWait();
    void restoreAfterWait(int32_t depth);
    pthread_mutex_t* nativeMutex() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
    // Identity of the holding thread, 0 when free. Written only by the holder;
    // other threads read it only to see that it is not theirs, so a relaxed
    // atomic is enough.
    std::atomic<uintptr_t> m_owner{0};
    int32_t m_depth = 0;
};

} // namespace HXgc::vmbase
