// Times a lock operation (taking a mutex, trying it, waiting on a condition)
// on the core's telemetry: null when no profiler is attached, and nothing is
// recorded while it is not active. The nesting depth is raised for the
// span's life either way. Lock spans are forced, so that the profiler shows
// even the shortest ones.
#pragma once

#include <cstdint>

#include "gc/Telemetry.h"

namespace qvmplus {

class LockTelemetrySpan {
public:
    static constexpr const char* kMutexLock = ".player.mutex.lock";
    static constexpr const char* kMutexTryLock = ".player.mutex.trylock";
    static constexpr const char* kConditionWait = ".player.condition.wait";

    LockTelemetrySpan(HXgc::Telemetry* telemetry, const char* name) : telemetry_(telemetry), name_(name) {
        if (!telemetry_) return;
        if (telemetry_->isEnabled()) start_ = telemetry_->clock();
        telemetry_->enterSpan();
    }
    // Records the span and lowers the depth.
    void end() {
        if (!telemetry_) return;
        if (telemetry_->isEnabled()) telemetry_->recordSpan(name_, start_, true, false);
        leave();
    }
    // Lowers the depth without recording (the operation was interrupted).
    void abandon() {
        if (telemetry_) leave();
    }
    ~LockTelemetrySpan() { end(); }
    LockTelemetrySpan(const LockTelemetrySpan&) = delete;
    LockTelemetrySpan& operator=(const LockTelemetrySpan&) = delete;

private:
    void leave() {
        telemetry_->leaveSpan();
        telemetry_ = nullptr;
    }

    HXgc::Telemetry* telemetry_;
    const char* name_;
    uint64_t start_ = 0;
};

} // namespace qvmplus
