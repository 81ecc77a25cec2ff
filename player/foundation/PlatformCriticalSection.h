// The critical section over a recursive POSIX mutex, its TMutex form for
// objects that destroy it with themselves, the process-wide lock of the
// player registry, and the condition wait on a section.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "player/foundation/CriticalSection.h"

namespace player {

class PlatformCondition;

class PlatformCriticalSection : public CriticalSection {
public:
    // Creates the mutex (init).
    PlatformCriticalSection() { init(); }
    // Destroys the mutex; fatal when the section is still held, since the
    // memory of a held mutex must not go away.
    ~PlatformCriticalSection() override;

    // Creates the recursive mutex again after a destroy; nothing while it
    // exists. A mutex that cannot be made is fatal: a section that does not
    // exclude would be worse than no process.
    void init();
    // Destroys the mutex unless a thread holds it. False when held: the
    // section then stays intact and keeps excluding (the caller's error).
    // Lock and unlock after a successful destroy do nothing.
    bool destroy();

    void lock() override;
    void unlock() override;

    bool isInitialised() const { return initialised_; }
    // True when the calling thread holds the mutex.
    bool isHeldByCurrentThread() const;

private:
    friend int32_t conditionWaitMs(pthread_cond_t* condition, PlatformCriticalSection* section, uint32_t ms);
    friend int32_t waitCondition(PlatformCondition* condition, PlatformCriticalSection* section, uint32_t ms);

    pthread_mutex_t mutex_;
    bool initialised_ = false;
    // The holder and its depth, to refuse destroying a held section and to
    // give the mutex up fully around a condition wait. Written by the holder
    // only.
    std::atomic<pthread_t> owner_{};
    std::atomic<bool> owned_{false};
    uint32_t depth_ = 0;
};

// The section that thread objects, thread lists and media objects embed.
class TMutex : public PlatformCriticalSection {
public:
    TMutex() = default;
};

// Waits on the condition with the section's mutex, which the caller holds
// (once or several times; the wait gives it up fully and takes it back).
// ms = 0xFFFFFFFF waits without limit. 1 unless the wait timed out (0).
int32_t conditionWaitMs(pthread_cond_t* condition, PlatformCriticalSection* section, uint32_t ms);

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// The lock of the player registry; made before main, destroyed at exit.
PlatformCriticalSection& playerRegistryLock();

} // namespace player
