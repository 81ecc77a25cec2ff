#include "player/foundation/PlayerTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace player {

namespace {

std::atomic<uint32_t> mask{0};
std::atomic<TraceSink> sink{nullptr};

} // namespace

void traceLog(int32_t category, const char* format, ...) {
    if (category < 0 || category >= 32) return;
    if (!(mask.load(std::memory_order_relaxed) & (uint32_t(1) << category))) return;
    TraceSink to = sink.load(std::memory_order_acquire);
    if (!to) return;
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    to(category, text);
}

void setTraceMask(uint32_t value) {
    mask.store(value, std::memory_order_relaxed);
}

uint32_t traceMask() {
    return mask.load(std::memory_order_relaxed);
}

void setTraceSink(TraceSink value) {
    sink.store(value, std::memory_order_release);
}

} // namespace player
