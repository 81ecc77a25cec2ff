#include "gc/RecursiveMutex.h"

#include <cstdio>
#include <cstdlib>

namespace HXgc::vmbase {

namespace {

// A word that tells the calling thread apart from every other live thread.
uintptr_t currentThreadIdentity() {
    static thread_local char marker;
    return reinterpret_cast<uintptr_t>(&marker);
}

} // namespace

RecursiveMutex::RecursiveMutex() {
    if (pthread_mutex_init(&m_mutex, nullptr) != 0) {
        std::fputs("error: cannot create a mutex\n", stderr);
        std::abort();
    }
}

RecursiveMutex::~RecursiveMutex() {
    pthread_mutex_destroy(&m_mutex);
}

bool RecursiveMutex::isHeldByCurrentThread() const {
    return m_owner.load(std::memory_order_relaxed) == currentThreadIdentity();
}

void RecursiveMutex::lock() {
    if (isHeldByCurrentThread()) {
        ++m_depth;
        return;
    }
    pthread_mutex_lock(&m_mutex);
    m_owner.store(currentThreadIdentity(), std::memory_order_relaxed);
    m_depth = 1;
}

bool RecursiveMutex::tryLock() {
    if (isHeldByCurrentThread()) {
        ++m_depth;
        return true;
    }
    if (pthread_mutex_trylock(&m_mutex) != 0) return false;
    m_owner.store(currentThreadIdentity(), std::memory_order_relaxed);
    m_depth = 1;
    return true;
}

void RecursiveMutex::unlock() {
    if (!isHeldByCurrentThread()) {
        std::fputs("error: unlocking a mutex the thread does not hold\n", stderr);
        std::abort();
    }
    if (--m_depth > 0) return;
    m_owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_mutex);
}

int32_t RecursiveMutex::releaseForWait() {
    int32_t depth = m_depth;
    m_depth = 0;
    m_owner.store(0, std::memory_order_relaxed);
    return depth;
}

void RecursiveMutex::restoreAfterWait(int32_t depth) {
    m_owner.store(currentThreadIdentity(), std::memory_order_relaxed);
    m_depth = depth;
}

} // namespace HXgc::vmbase
