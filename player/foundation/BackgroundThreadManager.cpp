#include "player/foundation/BackgroundThreadManager.h"

namespace player {

BackgroundThreadManager::BackgroundThreadManager(HXgc::GCSpinLock& ownerLock, int32_t processors)
    : count_(processors), ownerLock_(&ownerLock) {
    if (count_ < 2) {
        disabled_ = true;
        count_ = 0;
        return;
    }
    if (count_ > kMaxThreads) count_ = kMaxThreads;
    for (int32_t i = 0; i < count_; ++i) threads_[i] = new BackgroundThread();
}

BackgroundThreadManager::~BackgroundThreadManager() {
    for (int32_t i = 0; i < count_; ++i) {
        delete threads_[i];
        threads_[i] = nullptr;
    }
}

int32_t BackgroundThreadManager::acquireIdle(int32_t n, BackgroundThread** out, int32_t includeLast) {
    if (disabled_) return 0;
    HXgc::GCAcquireSpinlock hold(*ownerLock_);
    if (n > count_) n = count_;
    const int32_t scanned = includeLast == 1 ? count_ : count_ - 1;
    int32_t reserved = 0;
    for (int32_t i = 0; i < scanned && reserved < n; ++i) {
        BackgroundThread* thread = threads_[i];
        if (thread->isBusy() || !thread->isIdle()) continue;
        if (out) {
            thread->idle_.store(false, std::memory_order_release);
            thread->busy_.store(true, std::memory_order_release);
            out[reserved] = thread;
        }
        ++reserved;
    }
    return reserved;
}

} // namespace player
