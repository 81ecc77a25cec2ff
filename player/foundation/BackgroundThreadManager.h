// The process's pool of band workers: one thread per processor, at most 16,
// none on a single processor. A caller reserves idle threads, hands each a
// band, works on one band itself and waits for the others in the same call.
#pragma once

#include <cstdint>

#include "gc/GCSpinLock.h"
#include "player/foundation/BackgroundThread.h"

namespace player {

class BackgroundThreadManager {
public:
    static constexpr int32_t kMaxThreads = 16;

    // ownerLock: the globals' spin lock that guards reservations.
    // processors: the processor count (cpuCount on the device).
    BackgroundThreadManager(HXgc::GCSpinLock& ownerLock, int32_t processors);
    ~BackgroundThreadManager();
    BackgroundThreadManager(const BackgroundThreadManager&) = delete;
    BackgroundThreadManager& operator=(const BackgroundThreadManager&) = delete;

    // Reserves up to n idle threads into out and returns how many; with a
    // null out only counts how many could be reserved. includeLast 0 leaves
    // the last thread out of the scan, so one always stays free of bands.
    int32_t acquireIdle(int32_t n, BackgroundThread** out, int32_t includeLast);

    bool isDisabled() const { return disabled_; }
    // The DisableMulticoreRenderer setting.
    void setDisabled(bool disabled) { disabled_ = disabled; }
    int32_t count() const { return count_; }
    BackgroundThread* thread(int32_t index) const { return threads_[index]; }

private:
    bool disabled_ = false;
    BackgroundThread* threads_[kMaxThreads] = {};
    int32_t count_ = 0;
    HXgc::GCSpinLock* ownerLock_;
};

} // namespace player
