// The small waiting primitives thread bodies use, and the processor count.
#pragma once

#include <cstdint>

namespace player {

// Sleeps for ms milliseconds.
void sleepMs(uint32_t ms);
// Gives up the processor to another runnable thread.
void yieldThread();
// Number of processors, read once; at least 1.
int32_t cpuCount();

} // namespace player
