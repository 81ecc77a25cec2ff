// The process's one clock: the monotonic (media) clock and the system (wall)
// clock that the frameworks' time calls read, either the machine's real
// clocks or a virtual clock that moves only when told to. Switching it
// switches the media time, the absolute time and every run loop together.
// Headless runs use the virtual clock: the main run loop moves it to the
// next timer instead of sleeping, so a run does not depend on the machine's
// speed. The kernel stand-in and the collector keep the real clock.
//
// Internally the clock counts nanoseconds, so that a timer's n-th firing
// lands exactly on n intervals from its start.
#pragma once

#include <cstdint>

namespace hostfoundation {

class HostClock {
public:
    // Monotonic seconds since an arbitrary point before the process started;
    // never goes backwards, also across switches.
    static double now() { return double(nowNanos()) * 1e-9; }
    static int64_t nowNanos();
    // Seconds since 1 January 1970 UTC.
    static double systemNow();

    static bool isVirtual();
    // Switches to the virtual clock, starting at the current readings.
    static void useVirtual();
    // Switches to the virtual clock, starting at the given readings (the
    // monotonic one is raised to the current reading if it is earlier).
    static void useVirtual(double monotonicStart, double systemStart);
    // Back to the real clocks; the monotonic reading goes on from where the
    // virtual one stood.
    static void useReal();

    // Moves the virtual clock forward (never back); no effect on the real one.
    static void advanceToNanos(int64_t when);
    static void advanceBy(double seconds);

    // The machine's clocks, whatever the mode.
    static int64_t realNowNanos();
    static double realSystemNow();
};

inline int64_t secondsToNanos(double seconds) {
    // Clamped so that far-away dates ("never") do not overflow.
    if (!(seconds < 9.2e9)) return INT64_MAX / 2;
    if (seconds < -9.2e9) return -(INT64_MAX / 2);
    return int64_t(seconds * 1e9 + (seconds < 0 ? -0.5 : 0.5));
}

} // namespace hostfoundation
