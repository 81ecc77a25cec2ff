// The clocks a telemetry session reads: monotonic ticks with their rate for
// the session clock, and the wall clock for the session's date. The host's
// are the memory manager's; tests give a clock of their own.
#pragma once

#include <cstdint>

namespace player {

class TelemetryClock {
public:
    virtual ~TelemetryClock() = default;
    virtual uint64_t absoluteTicks() = 0;
    // Ticks per second.
    virtual uint64_t ticksTimebase() = 0;
    // Milliseconds since 1970, whole.
    virtual double currentTimeMillisDouble() = 0;

    // The host's clocks; lives for the whole run.
    static TelemetryClock* host();
};

} // namespace player
