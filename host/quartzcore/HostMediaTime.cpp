#include "platform/host/quartzcore/HostMediaTime.h"

#include "platform/host/foundation/HostClock.h"

namespace hostquartzcore {

double currentMediaTime() {
    return hostfoundation::HostClock::now();
}

} // namespace hostquartzcore
