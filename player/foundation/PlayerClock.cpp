#include "player/foundation/PlayerClock.h"

#include <atomic>
#include <cmath>

#include "host/corefoundation/HostCFTime.h"
#include "host/mach/HostKernel.h"
#include "host/mach/HostTask.h"
#include "host/quartzcore/HostMediaTime.h"
#include "player/foundation/ThreadWaits.h"

namespace player {

namespace {

std::atomic<MediaClockSource> clockSource{nullptr};
std::atomic<uint64_t> clockBase{0};

constexpr uint64_t kTimerWrap = uint64_t(1) << 31;

} // namespace

uint64_t mediaTimeMicros() {
    if (MediaClockSource source = clockSource.load(std::memory_order_acquire)) return source();
    return uint64_t(hostquartzcore::currentMediaTime() * 1000000.0);
}

uint64_t clockBaseMicros() {
    uint64_t base = clockBase.load(std::memory_order_acquire);
    if (base != 0) return base;
    uint64_t now = mediaTimeMicros();
    // The first of several racing threads sets it.
    if (clockBase.compare_exchange_strong(base, now, std::memory_order_acq_rel)) return now;
    return base;
}

int32_t timerMsFromMicros(uint64_t elapsedMicros) {
    // Rounded to the nearest millisecond, then wrapped: wrapping first could
    // round 2^31 − 0.5 up to 2^31, which is not an int32.
    uint64_t ms = (elapsedMicros + 500) / 1000;
    return int32_t(ms % kTimerWrap);
}

int32_t getTimerMs() {
    uint64_t base = clockBaseMicros();
    return timerMsFromMicros(mediaTimeMicros() - base);
}

uint64_t timerMsUnwrapped() {
    uint64_t base = clockBaseMicros();
    return (mediaTimeMicros() - base + 500) / 1000;
}

double wallClockMs() {
    return (hostcf::absoluteTimeGetCurrent() + hostcf::kAbsoluteTimeIntervalSince1970) * 1000.0;
}

uint32_t ticks60FromTicks(uint64_t ticks, uint32_t numer, uint32_t denom) {
    if (denom == 0) return 0;
    // In integers: the double form loses the last tick (1 s gives 59.999...).
    unsigned __int128 ns = (unsigned __int128)ticks * numer / denom;
    return uint32_t(ns * 60 / 1000000000u);
}

uint32_t ticks60() {
    static const auto timebase = [] {
        uint32_t numer = 1, denom = 1;
        hostkernel::timebaseInfo(&numer, &denom);
        return std::pair<uint32_t, uint32_t>(numer, denom);
    }();
    return ticks60FromTicks(hostkernel::absoluteTime(), timebase.first, timebase.second);
}

double processCpuSeconds() {
    static const double perProcessor = 0.000001 / cpuCount();
    uint64_t user = 0, system = 0;
    if (!hostkernel::taskCpuTimeMicros(&user, &system)) return 0.0;
    return double(user + system) * perProcessor;
}

double daylightOffsetMs(double time) {
    std::optional<hostcf::TimeZone> zone = hostcf::TimeZone::copyDefault();
    if (!zone) return 0.0;
    return zone->daylightSavingTimeOffset(time / 1000.0 - hostcf::kAbsoluteTimeIntervalSince1970) * 1000.0;
}

double timeZoneOffsetMs(double time) {
    std::optional<hostcf::TimeZone> zone = hostcf::TimeZone::copySystem();
    if (!zone) return 0.0;
    double seconds = zone->secondsFromGMT(time / 1000.0 - hostcf::kAbsoluteTimeIntervalSince1970);
    return seconds * 1000.0 - daylightOffsetMs(time);
}

void setMediaClockSource(MediaClockSource source) {
    clockSource.store(source, std::memory_order_release);
}

void setClockBaseMicros(uint64_t base) {
    clockBase.store(base, std::memory_order_release);
}

} // namespace player
