#include "platform/host/quartzcore/HostMediaTime.h"

#include <time.h>

namespace hostquartzcore {

double currentMediaTime() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace hostquartzcore
