#include "player/foundation/BackgroundJobCode.h"

#include <atomic>

namespace player {

namespace {

std::atomic<BackgroundJobRoutine> routines[11] = {};

bool namesJob(int32_t code) {
    return code >= 1 && code <= 10 && code != 5;
}

} // namespace

bool setBackgroundJobRoutine(int32_t code, BackgroundJobRoutine routine) {
    if (!namesJob(code)) return false;
    routines[code].store(routine, std::memory_order_release);
    return true;
}

void runBackgroundJob(int32_t code, void* data) {
    if (!namesJob(code)) return;
    if (BackgroundJobRoutine routine = routines[code].load(std::memory_order_acquire)) routine(data);
}

} // namespace player
