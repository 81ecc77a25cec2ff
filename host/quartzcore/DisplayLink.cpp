#include "host/quartzcore/DisplayLink.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace hostquartzcore {

using hostfoundation::RunLoop;
using hostfoundation::Timer;

namespace {

std::atomic<double> rate{60.0};
std::atomic<bool> external{false};

// Links on their loops, for external refreshes and rate changes.
std::mutex linksLock;
std::vector<std::weak_ptr<DisplayLink>>& links() {
    static std::vector<std::weak_ptr<DisplayLink>> all;
    return all;
}

std::vector<std::shared_ptr<DisplayLink>> liveLinks() {
    std::lock_guard<std::mutex> hold(linksLock);
    std::vector<std::shared_ptr<DisplayLink>> out;
    auto& all = links();
    all.erase(std::remove_if(all.begin(), all.end(), [](const auto& w) { return w.expired(); }), all.end());
    for (const auto& w : all)
        if (auto link = w.lock()) out.push_back(link);
    return out;
}

} // namespace

std::shared_ptr<DisplayLink> DisplayLink::create(Action action) {
    return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(action)));
}

DisplayLink::~DisplayLink() {
    if (auto timer = timer_.lock()) timer->invalidate();
}

bool DisplayLink::addToRunLoop(RunLoop& loop) {
    if (!valid_ || loop_) return false;
    loop_ = &loop;
    {
        std::lock_guard<std::mutex> hold(linksLock);
        links().push_back(weak_from_this());
    }
    arm();
    return true;
}

void DisplayLink::arm() {
    if (!valid_ || paused_ || !loop_ || external.load() || !timer_.expired()) return;
    // The loop keeps the timer and the timer keeps the link, until invalidated.
    std::shared_ptr<DisplayLink> self = shared_from_this();
    std::shared_ptr<Timer> timer = Timer::create(frameInterval_ / rate.load(), true, [self](Timer& t) {
        self->timestamp_ = t.fireDate();
        self->action_(*self);
    });
    timer_ = timer;
    loop_->addTimer(timer);
}

void DisplayLink::disarm() {
    if (auto timer = timer_.lock()) timer->invalidate();
    timer_.reset();
}

void DisplayLink::invalidate() {
    if (!valid_) return;
    valid_ = false;
    disarm();
}

void DisplayLink::setFrameInterval(int refreshes) {
    if (refreshes < 1) refreshes = 1;
    if (refreshes == frameInterval_) return;
    frameInterval_ = refreshes;
    refreshesSinceCall_ = 0;
    disarm();
    arm();
}

void DisplayLink::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused)
        disarm();
    else
        arm();
}

void DisplayLink::step(double timestamp) {
    if (!valid_ || paused_) return;
    if (++refreshesSinceCall_ < frameInterval_) return;
    refreshesSinceCall_ = 0;
    timestamp_ = timestamp;
    action_(*this);
}

void DisplayLink::setRefreshRate(double hertz) {
    if (!(hertz > 0) || hertz > 1000) return;
    rate.store(hertz);
    for (const auto& link : liveLinks()) {
        if (link->loop_ != &RunLoop::current()) continue;
        link->disarm();
        link->arm();
    }
}

double DisplayLink::refreshRate() {
    return rate.load();
}

void DisplayLink::setExternalRefresh(bool on) {
    external.store(on);
    for (const auto& link : liveLinks()) {
        if (link->loop_ != &RunLoop::current()) continue;
        if (on)
            link->disarm();
        else
            link->arm();
    }
}

void DisplayLink::refresh(double timestamp) {
    if (!external.load()) return;
    for (const auto& link : liveLinks())
        if (link->loop_ == &RunLoop::current()) link->step(timestamp);
}

} // namespace hostquartzcore
