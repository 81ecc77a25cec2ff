// A run-loop timer: fires its action once after an interval, or every
// interval until invalidated. A repeating timer keeps to its schedule (the
// n-th firing is due n intervals after it was created) and skips firings
// it missed rather than bunching them. A timer belongs to the run loop of
// the thread it was added on and is used from that thread only; the loop
// keeps it alive while it is scheduled, so callers may hold it weakly.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>

namespace hostfoundation {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer&)>;

    // A timer due `seconds` from now on the host clock, not yet scheduled.
    static std::shared_ptr<Timer> create(double seconds, bool repeats, Action action, std::any userInfo = {});
    // The same, added to the calling thread's run loop.
    static std::shared_ptr<Timer> schedule(double seconds, bool repeats, Action action,
                                           std::any userInfo = {});

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops the timer for good and takes it off its run loop. A timer may
    // invalidate itself from its own action.
    void invalidate();
    bool isValid() const { return valid_; }
    bool repeats() const { return repeats_; }
    double timeInterval() const { return interval_; }
    // When the timer is next due (during its action: the firing being run),
    // in seconds of the host clock.
    double fireDate() const { return double(fireNanos_) * 1e-9; }
    int64_t fireNanos() const { return fireNanos_; }
    const std::any& userInfo() const { return userInfo_; }

private:
    friend class RunLoop;
    struct Private {};

public:
    Timer(Private, double seconds, bool repeats, Action action, std::any userInfo);

private:
    // The firing after the one due at fireNanos_ that lies after `now`.
    void advanceSchedule(int64_t now);

    Action action_;
    std::any userInfo_;
    double interval_;
    int64_t intervalNanos_;
    int64_t startNanos_;
    int64_t fireNanos_;
    uint64_t index_ = 1; // fireNanos_ is the index_-th firing of the schedule
    uint64_t sequence_;  // creation order: breaks ties between equal fire dates
    RunLoop* loop_ = nullptr;
    bool repeats_;
    bool valid_ = true;
    bool firing_ = false;
};

} // namespace hostfoundation
