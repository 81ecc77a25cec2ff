// The media clock of the animation framework: seconds of the host clock's
// monotonic reading, real or virtual (hostfoundation::HostClock).
#pragma once

namespace hostquartzcore {

// Seconds since an arbitrary point before the process started; never goes
// backwards.
double currentMediaTime();

} // namespace hostquartzcore
