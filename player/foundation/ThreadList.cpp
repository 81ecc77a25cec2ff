#include "player/foundation/ThreadList.h"

#include "player/foundation/TSafeThread.h"

namespace player {

bool ThreadList::add(TSafeThread* thread) {
    CriticalSectionGuard hold(lock_);
    if (count_ >= kCapacity) return false;
    threads_[count_++] = thread;
    return true;
}

void ThreadList::remove(TSafeThread* thread) {
    CriticalSectionGuard hold(lock_);
    for (uint32_t i = 0; i < count_; ++i) {
        if (threads_[i] != thread) continue;
        for (uint32_t j = i + 1; j < count_; ++j) threads_[j - 1] = threads_[j];
        threads_[--count_] = nullptr;
        return;
    }
}

void ThreadList::suspendAll() {
    CriticalSectionGuard hold(lock_);
    for (uint32_t i = 0; i < count_; ++i) threads_[i]->markForSuspend();
}

void ThreadList::resumeAll() {
    CriticalSectionGuard hold(lock_);
    for (uint32_t i = 0; i < count_; ++i) threads_[i]->resume();
}

uint32_t ThreadList::count() const {
    CriticalSectionGuard hold(lock_);
    return count_;
}

bool ThreadList::contains(const TSafeThread* thread) const {
    CriticalSectionGuard hold(lock_);
    for (uint32_t i = 0; i < count_; ++i)
        if (threads_[i] == thread) return true;
    return false;
}

} // namespace player
