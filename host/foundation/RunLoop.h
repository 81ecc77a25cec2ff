// The run loop of a thread: the main one, and one for each other thread that
// asks for it. A pass of the loop runs the work posted from other threads
// (first in, first out), then the timers that were due when the pass began,
// by fire date and then creation; work scheduled during a pass (a delay-0
// perform from a timer's action, say) waits for a later pass, behind what
// was already due. Between passes the loop sleeps until the next timer or
// until work is posted; on the virtual host clock the main loop does not
// sleep but moves the clock to the next timer (or to the end of its run),
// and the loops of other threads wait for the clock to reach their timers.
//
// run(), runFor() and runOnce() nest: an action may spin the loop again
// (a modal alert, a re-entered handler), which fires other timers but never
// the one whose action is running.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "host/foundation/Timer.h"

namespace hostfoundation {

class RunLoop {
public:
    // The main thread's loop (the process's first thread).
    static RunLoop& main();
    // The calling thread's loop, made on first use.
    static RunLoop& current();
    // Posts work to the main loop from any thread.
    static void performOnMain(std::function<void()> work);

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

    bool isMain() const;

    // The calls below, but post, stop and wake, are made on the loop's own
    // thread.

    // Schedules a timer on this loop; a timer that is invalid or already on
    // a loop is refused (false).
    bool addTimer(const std::shared_ptr<Timer>& timer);
    // Runs work once, `delay` seconds from now (0: on a later pass). The
    // timer returned may be invalidated to cancel it.
    std::shared_ptr<Timer> perform(double delay, std::function<void()> work);
    // Queues work from any thread; it runs on a later pass of this loop.
    void post(std::function<void()> work);

    enum class RunResult {
        TimedOut, // the time given has passed
        Stopped,  // stop() ended this run
        Handled,  // runOnce: work ran
    };
    // Runs passes until stop().
    void run();
    // Runs passes for `seconds` of the host clock, or until stop().
    RunResult runFor(double seconds);
    // One pass; when nothing was due, waits up to `seconds` for something to
    // become due and runs one more pass. TimedOut when nothing ran.
    RunResult runOnce(double seconds);
    // Ends the innermost run, from any thread.
    void stop();
    // Wakes a sleeping loop so that it looks at its work and the clock again.
    void wake() const;

    // Scheduled timers (performs included).
    size_t timerCount() const { return timers_.size(); }
    // When the earliest scheduled timer is due, in seconds of the host clock.
    std::optional<double> nextFireDate() const;
    // Drops every scheduled timer and posted work (at shutdown; between tests).
    void cancelAll();
    // How often the loop has waited in the kernel for work or time (a
    // statistic: on the virtual clock the main loop never does while a
    // timer is scheduled).
    uint64_t sleepCount() const { return sleeps_.load(std::memory_order_relaxed); }

private:
    explicit RunLoop(pid_t thread);
    friend void wakeRunLoops(const RunLoop*);
    friend const RunLoop* currentThreadRunLoop();
    friend class Timer;

    struct Entry {
        int64_t fire;
        uint64_t sequence;
        mutable std::shared_ptr<Timer> timer;
        bool operator<(const Entry& other) const {
            return fire != other.fire ? fire < other.fire : sequence < other.sequence;
        }
    };

    void checkThread(const char* what) const;
    // One pass; true when any work ran.
    bool pass();
    void fireTimer(const std::shared_ptr<Timer>& timer);
    // Whether work is due right now (posted work or a timer).
    bool workDue();
    // Sleeps (or moves the virtual clock) until the next timer, `limit`
    // (nanoseconds of the host clock, or none) or posted work.
    void waitUntil(std::optional<int64_t> limit);
    void remove(Timer& timer);
    bool takeStop();

    pid_t thread_;
    int wakeFd_;
    std::set<Entry> timers_;
    std::mutex postLock_;
    std::deque<std::function<void()>> posted_;
    std::atomic<bool> hasPosted_{false};
    std::atomic<int> stopRequests_{0};
    std::atomic<uint64_t> sleeps_{0};
    // Timers due in each nested pass; one buffer per depth saves allocation.
    // (a deque: growing it for a nested pass leaves the outer buffers in place).
    std::deque<std::vector<std::shared_ptr<Timer>>> dueByDepth_;
    int depth_ = 0;
};

} // namespace hostfoundation
