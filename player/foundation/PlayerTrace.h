// The trace log's entry point: lines of the player's diagnostics in numbered
// categories (2 carries the thread and player life events). A line is
// formatted only when its category is enabled and a sink is installed; the
// trace files install the sink when logging is configured.
#pragma once

#include <cstdint>

namespace player {

// Categories 32 and above are never enabled.
void traceLog(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Bit c enables category c.
void setTraceMask(uint32_t mask);
uint32_t traceMask();

// Receives each formatted line (at most 2,047 characters; longer text is
// cut). Called on the thread that traces.
using TraceSink = void (*)(int32_t category, const char* text);
void setTraceSink(TraceSink sink);

inline constexpr int32_t kTraceLifeEvents = 2;

} // namespace player
