#include "player/foundation/PlatformCriticalSection.h"

#include <errno.h>
#include <time.h>

#include <cstdlib>
#include <new>

#include "player/foundation/FatalError.h"

namespace player {

PlatformCriticalSection::~PlatformCriticalSection() {
    if (!destroy()) fatalError("a critical section was destroyed while held");
}

void PlatformCriticalSection::init() {
    if (initialised_) return;
    pthread_mutexattr_t attributes;
    bool made = pthread_mutexattr_init(&attributes) == 0;
    made = made && pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0;
    made = made && pthread_mutex_init(&mutex_, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    if (!made) fatalError("cannot create the mutex of a critical section");
    owned_.store(false, std::memory_order_relaxed);
    depth_ = 0;
    initialised_ = true;
}

bool PlatformCriticalSection::isHeldByCurrentThread() const {
    return owned_.load(std::memory_order_relaxed) &&
           pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self());
}

bool PlatformCriticalSection::destroy() {
    if (!initialised_) return true;
    if (isHeldByCurrentThread()) return false;
    if (pthread_mutex_trylock(&mutex_) != 0) return false;
    pthread_mutex_unlock(&mutex_);
    pthread_mutex_destroy(&mutex_);
    initialised_ = false;
    return true;
}

void PlatformCriticalSection::lock() {
    if (!initialised_) return;
    pthread_mutex_lock(&mutex_);
    if (depth_++ == 0) {
        owner_.store(pthread_self(), std::memory_order_relaxed);
        owned_.store(true, std::memory_order_relaxed);
    }
}

void PlatformCriticalSection::unlock() {
    if (!initialised_) return;
    // A release the thread does not own would unlock another's hold in our
    // counts; the recursive mutex refuses it, and so do we.
    if (!isHeldByCurrentThread()) return;
    if (--depth_ == 0) owned_.store(false, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex_);
}

int32_t conditionWaitMs(pthread_cond_t* condition, PlatformCriticalSection* section, uint32_t ms) {
    // A recursive mutex held more than once is not released by a condition
    // wait: give up the extra levels first and take them back afterwards.
    uint32_t depth = section->depth_;
    for (uint32_t i = 1; i < depth; ++i) pthread_mutex_unlock(&section->mutex_);
    section->depth_ = 0;
    section->owned_.store(false, std::memory_order_relaxed);
    int rc = 0;
    if (ms == kWaitForever) {
        pthread_cond_wait(condition, &section->mutex_);
    } else {
        struct timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += ms / 1000;
        deadline.tv_nsec += long(ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        rc = pthread_cond_timedwait(condition, &section->mutex_, &deadline);
    }
    section->owner_.store(pthread_self(), std::memory_order_relaxed);
    section->owned_.store(true, std::memory_order_relaxed);
    section->depth_ = depth;
    for (uint32_t i = 1; i < depth; ++i) pthread_mutex_lock(&section->mutex_);
    return rc == ETIMEDOUT ? 0 : 1;
}

namespace {

// Never destroyed by a destructor: the exit handler destroys its mutex, and
// threads that still run at exit may keep using the object.
alignas(PlatformCriticalSection) unsigned char registryLockStorage[sizeof(PlatformCriticalSection)];

PlatformCriticalSection* makeRegistryLock() {
    auto* section = new (registryLockStorage) PlatformCriticalSection();
    std::atexit([] {
        // Held at exit by a thread that still runs: leave it to the process end.
        (void)playerRegistryLock().destroy();
    });
    return section;
}

// Made by a static initializer, before main.
[[maybe_unused]] PlatformCriticalSection* const registryLockAtStartUp = &playerRegistryLock();

} // namespace

PlatformCriticalSection& playerRegistryLock() {
    static PlatformCriticalSection* section = makeRegistryLock();
    return *section;
}

} // namespace player
