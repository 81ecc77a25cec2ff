// The foundation framework's absolute time and time zones, provided over
// Linux. Absolute time counts seconds from 1 January 2001 00:00 UTC; the
// zones are the process's local zone as the C library knows it (the TZ
// variable, else the system's zone file).
#pragma once

#include <cstdint>
#include <optional>

namespace hostcf {

using AbsoluteTime = double;

// Seconds from 1 January 1970 to 1 January 2001.
inline constexpr double kAbsoluteTimeIntervalSince1970 = 978307200.0;

// The current absolute time from the host clock's system reading (the
// real-time clock, or the virtual clock when the host clock is virtual).
AbsoluteTime absoluteTimeGetCurrent();

class TimeZone {
public:
    // The zone the process uses by default; here the system zone.
    static std::optional<TimeZone> copyDefault();
    // The system's zone, read once and kept until resetSystem.
    static std::optional<TimeZone> copySystem();
    // Reads the system zone again (after TZ or the zone file changed).
    static void resetSystem();

    // Whether daylight saving time is in effect at the given time. False for
    // a time the C library cannot convert.
    bool isDaylightSavingTime(AbsoluteTime at) const;
    // The daylight-saving shift in effect at the given time, in seconds
    // (3,600 in most zones, 1,800 at Lord Howe); 0 outside daylight saving.
    double daylightSavingTimeOffset(AbsoluteTime at) const;
    // Offset from UTC at the given time in seconds, daylight saving
    // included; 0 for a time the C library cannot convert.
    int32_t secondsFromGMT(AbsoluteTime at) const;

private:
    TimeZone() = default;
};

} // namespace hostcf
