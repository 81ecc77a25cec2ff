#include "host/quartzcore/HostMediaTime.h"

#include "host/foundation/HostClock.h"

namespace hostquartzcore {

double currentMediaTime() {
    return hostfoundation::HostClock::now();
}

} // namespace hostquartzcore
