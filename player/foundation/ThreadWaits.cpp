#include "player/foundation/ThreadWaits.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

#include "host/mach/HostKernel.h"

namespace player {

void sleepMs(uint32_t ms) {
    struct timespec left = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // A signal cuts nanosleep short; sleep the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void yieldThread() {
    sched_yield();
}

int32_t cpuCount() {
    static const int32_t count = [] {
        int n = hostkernel::processorCount();
        return n > 0 ? int32_t(n) : 1;
    }();
    return count;
}

} // namespace player
