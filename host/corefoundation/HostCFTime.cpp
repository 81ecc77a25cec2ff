#include "host/corefoundation/HostCFTime.h"

#include <time.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "host/foundation/HostClock.h"

namespace hostcf {

namespace {

std::once_flag systemZoneRead;

void readSystemZoneOnce() {
    std::call_once(systemZoneRead, [] { tzset(); });
}

// The local broken-down time at an absolute time; false when the time lies
// outside what time_t and the C library can convert.
bool localTimeAt(AbsoluteTime at, struct tm* out) {
    double seconds = std::floor(at + kAbsoluteTimeIntervalSince1970);
    if (!std::isfinite(seconds) || seconds < double(std::numeric_limits<int64_t>::min()) ||
        seconds >= double(std::numeric_limits<int64_t>::max()))
        return false;
    time_t t = time_t(seconds);
    return localtime_r(&t, out) != nullptr;
}

} // namespace

AbsoluteTime absoluteTimeGetCurrent() {
    return hostfoundation::HostClock::systemNow() - kAbsoluteTimeIntervalSince1970;
}

std::optional<TimeZone> TimeZone::copyDefault() {
    return copySystem();
}

std::optional<TimeZone> TimeZone::copySystem() {
    readSystemZoneOnce();
    return TimeZone();
}

void TimeZone::resetSystem() {
    readSystemZoneOnce();
    tzset();
}

bool TimeZone::isDaylightSavingTime(AbsoluteTime at) const {
    struct tm local;
    return localTimeAt(at, &local) && local.tm_isdst > 0;
}

double TimeZone::daylightSavingTimeOffset(AbsoluteTime at) const {
    struct tm local;
    if (!localTimeAt(at, &local) || local.tm_isdst <= 0) return 0;
    // The offset then less the zone's standard offset (the C library's
    // seconds west of UTC); an hour where the two do not tell one.
    const double shift = double(local.tm_gmtoff) + double(timezone);
    return shift > 0 ? shift : 3600.0;
}

int32_t TimeZone::secondsFromGMT(AbsoluteTime at) const {
    struct tm local;
    return localTimeAt(at, &local) ? int32_t(local.tm_gmtoff) : 0;
}

} // namespace hostcf
