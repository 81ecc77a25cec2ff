#include "host/foundation/VirtualClockHold.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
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

struct ClockPoints {
    // Held while listeners run, so a removal waits for a call under way.
    std::mutex lock;
    std::map<int32_t, std::function<void()>> listeners;
    int32_t last = 0;
};

ClockPoints& clockPoints() {
    static ClockPoints* all = new ClockPoints;
    return *all;
}

bool waitForHolds() {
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
    const bool waited = waitForHolds();
    ClockPoints& points = clockPoints();
    std::lock_guard<std::mutex> guard(points.lock);
    for (auto& entry : points.listeners) entry.second();
    return waited;
}

int32_t VirtualClockHold::addClockPoint(std::function<void()> listener) {
    ClockPoints& points = clockPoints();
    std::lock_guard<std::mutex> guard(points.lock);
    const int32_t token = ++points.last;
    points.listeners.emplace(token, std::move(listener));
    return token;
}

void VirtualClockHold::removeClockPoint(int32_t token) {
    ClockPoints& points = clockPoints();
    std::lock_guard<std::mutex> guard(points.lock);
    points.listeners.erase(token);
}

int32_t VirtualClockHold::count() {
    Holds& h = holds();
    std::lock_guard<std::mutex> guard(h.lock);
    return int32_t(h.deadlines.size());
}

} // namespace hostfoundation
