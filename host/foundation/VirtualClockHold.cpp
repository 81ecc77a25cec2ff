#include "host/foundation/VirtualClockHold.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "host/foundation/HostClock.h"

namespace hostfoundation {

namespace {

struct Holds {
    std::mutex lock;
    std::condition_variable released;
    // Real-clock deadlines of the holds that are on.
    std::multiset<int64_t> deadlines;
};

Holds& holds() {
    static Holds* all = new Holds;
    return *all;
}

} // namespace

VirtualClockHold::VirtualClockHold(double realSeconds)
    : deadline_(HostClock::realNowNanos() + secondsToNanos(std::max(realSeconds, 0.0))) {
    Holds& h = holds();
    std::lock_guard<std::mutex> guard(h.lock);
    h.deadlines.insert(deadline_);
}

VirtualClockHold::~VirtualClockHold() {
    release();
}

void VirtualClockHold::release() {
    Holds& h = holds();
    {
        std::lock_guard<std::mutex> guard(h.lock);
        if (!held_) return;
        held_ = false;
        h.deadlines.erase(h.deadlines.find(deadline_));
    }
    h.released.notify_all();
}

bool VirtualClockHold::waitWhileHeld() {
    Holds& h = holds();
    std::unique_lock<std::mutex> guard(h.lock);
    bool waited = false;
    for (;;) {
        const int64_t now = HostClock::realNowNanos();
        // The latest deadline still ahead: holds past theirs count no more.
        auto last = h.deadlines.upper_bound(now);
        if (last == h.deadlines.end()) return waited;
        waited = true;
        const int64_t until = *h.deadlines.rbegin();
        h.released.wait_for(guard, std::chrono::nanoseconds(until - now));
    }
}

int32_t VirtualClockHold::count() {
    Holds& h = holds();
    std::lock_guard<std::mutex> guard(h.lock);
    return int32_t(h.deadlines.size());
}

} // namespace hostfoundation
