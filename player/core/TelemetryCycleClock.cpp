#include "player/core/TelemetryCycleClock.h"

#include "player/telemetry/Telemetry.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define NIMBRA_CYCLE_COUNTER 1
#endif

namespace player {

namespace {

constexpr uint64_t kAnchorMicros = 1000;
constexpr uint64_t kCalibrationMicros = 2000;
// About 20 us at the slowest counters' rates.
constexpr uint64_t kPairCycles = 50000;

#ifdef NIMBRA_CYCLE_COUNTER
// The counter keeps one rate through frequency and sleep states.
bool invariantCounter() {
    unsigned a, b, c, d;
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000007u) return false;
    __get_cpuid(0x80000007u, &a, &b, &c, &d);
    return (d >> 8) & 1;
}
uint64_t cycles() {
    return __rdtsc();
}
#else
bool invariantCounter() {
    return false;
}
uint64_t cycles() {
    return 0;
}
#endif

} // namespace

void TelemetryCycleClock::reset(Telemetry* session) {
    static const bool invariant = invariantCounter();
    session_ = session;
    usable_ = session && invariant && session->usesHostClock();
    baseCycles_ = baseTime_ = anchorCycles_ = anchorTime_ = 0;
    microsPerCycle_ = 0;
    reanchorCycles_ = 0;
    last_ = 0;
}

uint64_t TelemetryCycleClock::anchor(uint64_t before) {
    uint64_t t = session_->currentTime();
    const uint64_t after = cycles();
    // A pair read across a preemption would bend the line: kept only when
    // the session's read took a few microseconds at most.
    if (after < before || after - before > kPairCycles) {
        if (t < last_) t = last_;
        last_ = t;
        return t;
    }
    const uint64_t at = before + (after - before) / 2;
    if (!baseCycles_) {
        baseCycles_ = at;
        baseTime_ = t;
    } else if (t >= baseTime_ + kCalibrationMicros && at > baseCycles_) {
        microsPerCycle_ = double(t - baseTime_) / double(at - baseCycles_);
        reanchorCycles_ = uint64_t(double(kAnchorMicros) / microsPerCycle_);
    }
    anchorCycles_ = at;
    anchorTime_ = t;
    if (t < last_) t = last_;
    last_ = t;
    return t;
}

uint64_t TelemetryCycleClock::now() {
    if (!session_) return 0;
    if (!usable_) return session_->currentTime();
    const uint64_t at = cycles();
    // Before the slope is known, after a millisecond's worth, or when the
    // counter seems to have gone back (another processor's): the session's.
    if (microsPerCycle_ == 0 || at < anchorCycles_ || at - anchorCycles_ >= reanchorCycles_)
        return anchor(at);
    uint64_t t = anchorTime_ + uint64_t(double(at - anchorCycles_) * microsPerCycle_);
    if (t < last_) t = last_;
    last_ = t;
    return t;
}

} // namespace player
