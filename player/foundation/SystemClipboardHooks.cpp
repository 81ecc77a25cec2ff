#include "player/foundation/SystemClipboardHooks.h"

#include <cerrno>

#include "gc/SystemAlloc.h"
#include "player/foundation/PlatformCriticalSection.h"

namespace player {

uintptr_t openSystemClipboard(uintptr_t owner) {
    return owner;
}

uintptr_t closeSystemClipboard(uintptr_t owner) {
    return owner;
}

const char* setSystemClipboardText(const char* text) {
    return text;
}

const char* getSystemClipboardText() {
    return nullptr;
}

int32_t hasSystemClipboardText() {
    return 0;
}

void* releaseClipboardText(void** buffer) {
    if (buffer && *buffer) {
        HXgc::systemFree(*buffer);
        *buffer = nullptr;
    }
    return nullptr;
}

void** freeHeldBuffer(void** buffer) {
    if (buffer && *buffer) HXgc::systemFree(*buffer);
    return buffer;
}

PlatformCondition::PlatformCondition() {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&condition_, &attributes);
    pthread_condattr_destroy(&attributes);
}

PlatformCondition::~PlatformCondition() {
    pthread_cond_destroy(&condition_);
}

timespec conditionDeadline(const timespec& now, uint32_t ms) {
    timespec deadline = now;
    deadline.tv_sec += time_t(ms / 1000);
    deadline.tv_nsec += long(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

int32_t waitCondition(PlatformCondition* condition, PlatformCriticalSection* section, uint32_t ms) {
    // A recursive mutex held more than once is not released by a condition
    // wait: the extra levels are given up first and taken back afterwards.
    const uint32_t depth = section->depth_;
    for (uint32_t i = 1; i < depth; ++i) pthread_mutex_unlock(&section->mutex_);
    section->depth_ = 0;
    section->owned_.store(false, std::memory_order_relaxed);
    int rc = 0;
    if (ms == kWaitForever) {
        rc = pthread_cond_wait(condition->native(), &section->mutex_);
    } else {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const timespec deadline = conditionDeadline(now, ms);
        rc = pthread_cond_timedwait(condition->native(), &section->mutex_, &deadline);
    }
    section->owner_.store(pthread_self(), std::memory_order_relaxed);
    section->owned_.store(true, std::memory_order_relaxed);
    section->depth_ = depth;
    for (uint32_t i = 1; i < depth; ++i) pthread_mutex_lock(&section->mutex_);
    return rc == ETIMEDOUT ? 0 : 1;
}

void broadcastCondition(PlatformCondition* condition) {
    pthread_cond_broadcast(condition->native());
}

} // namespace player
