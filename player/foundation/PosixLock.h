// Holds a POSIX mutex for a scope; also released when a cancelled thread
// unwinds out of a condition wait, which returns with the mutex held.
#pragma once

#include <pthread.h>

namespace player {

class PosixLock {
public:
    explicit PosixLock(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
    ~PosixLock() { pthread_mutex_unlock(mutex_); }
    PosixLock(const PosixLock&) = delete;
    PosixLock& operator=(const PosixLock&) = delete;

private:
    pthread_mutex_t* mutex_;
};

} // namespace player
