// The player's clocks: the millisecond player clock for timers, time-outs
// and pacing; the wall clock; microseconds of media time; sixtieths of a
// second since boot; the process CPU time; and the local zone offsets the
// date classes use.
#pragma once

#include <cstdint>

namespace player {

// Microseconds of the media clock (monotonic).
uint64_t mediaTimeMicros();
// The media time the player clock counts from; set by the first call.
uint64_t clockBaseMicros();

// The player clock: milliseconds since the clock base, wrapping to 0 at
// 2^31, so always in [0, 2^31).
int32_t getTimerMs();
// Milliseconds since the clock base without wrapping, for deadlines that
// must survive a wrap of getTimerMs.
uint64_t timerMsUnwrapped();
// The player clock for a given elapsed time in microseconds.
int32_t timerMsFromMicros(uint64_t elapsedMicros);

// Milliseconds since 1 January 1970 UTC.
double wallClockMs();

// Sixtieths of a second since boot.
uint32_t ticks60();
// Sixtieths of a second in a count of kernel ticks of the given timebase
// (ticks × numer / denom = nanoseconds).
uint32_t ticks60FromTicks(uint64_t ticks, uint32_t numer, uint32_t denom);

// CPU seconds the process has used, per processor.
double processCpuSeconds();

// 3,600,000 when daylight saving time is in effect locally at `time`
// (milliseconds since 1970), else 0.
double daylightOffsetMs(double time);
// The local standard offset from UTC at `time` in milliseconds, daylight
// saving excluded.
double timeZoneOffsetMs(double time);

// Replaces the media clock (microseconds) for tests; null restores it.
using MediaClockSource = uint64_t (*)();
void setMediaClockSource(MediaClockSource source);
// Sets the clock base for tests (0: taken again on the next read).
void setClockBaseMicros(uint64_t base);

} // namespace player
