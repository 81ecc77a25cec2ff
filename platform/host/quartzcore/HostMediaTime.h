// The media clock of the animation framework, provided over Linux: seconds
// of a monotonic clock that does not stop while the system runs.
#pragma once

namespace hostquartzcore {

// Seconds since an arbitrary point before the process started; never goes
// backwards.
double currentMediaTime();

} // namespace hostquartzcore
