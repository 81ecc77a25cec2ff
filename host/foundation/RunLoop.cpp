#include "host/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoopRegistry.h"
#include "host/foundation/VirtualClockHold.h"

namespace hostfoundation {

namespace {

std::atomic<uint64_t> nextSequence{1};

pid_t thisThread() {
    thread_local const pid_t id = gettid();
    return id;
}

// The process's first thread has the process's id.
pid_t mainThread() {
    static const pid_t id = getpid();
    return id;
}

// Every live loop, for the clock's wake-ups.
std::mutex registryLock;
std::vector<RunLoop*>& registry() {
    static std::vector<RunLoop*> loops;
    return loops;
}

struct ThreadLoop {
    std::unique_ptr<RunLoop> loop;
};
thread_local ThreadLoop threadLoop;

// Repeating timers fire at most this often (as on the device).
constexpr double kMinimumRepeat = 0.0001;

} // namespace

// ---- Timer

Timer::Timer(Private, double seconds, bool repeats, Action action, std::any userInfo)
    : action_(std::move(action)), userInfo_(std::move(userInfo)), repeats_(repeats) {
    if (std::isnan(seconds) || seconds < 0) seconds = 0;
    if (repeats && seconds < kMinimumRepeat) seconds = kMinimumRepeat;
    interval_ = seconds;
    intervalNanos_ = secondsToNanos(seconds);
    startNanos_ = HostClock::nowNanos();
    fireNanos_ = startNanos_ + intervalNanos_;
    sequence_ = nextSequence.fetch_add(1, std::memory_order_relaxed);
}

std::shared_ptr<Timer> Timer::create(double seconds, bool repeats, Action action, std::any userInfo) {
    return std::make_shared<Timer>(Private{}, seconds, repeats, std::move(action), std::move(userInfo));
}

std::shared_ptr<Timer> Timer::schedule(double seconds, bool repeats, Action action, std::any userInfo) {
    std::shared_ptr<Timer> timer = create(seconds, repeats, std::move(action), std::move(userInfo));
    RunLoop::current().addTimer(timer);
    return timer;
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    // A firing timer is dropped by its loop when its action returns.
    if (firing_) return;
    RunLoop* loop = loop_;
    loop_ = nullptr;
    // The loop may hold the last reference: nothing may follow this.
    if (loop) loop->remove(*this);
}

void Timer::advanceSchedule(int64_t now) {
    // The n-th firing is computed from the start, not by adding intervals,
    // so that it does not drift: 600 firings of 1/60 s are 10 s exactly.
    auto firing = [this](uint64_t n) { return startNanos_ + secondsToNanos(double(n) * interval_); };
    ++index_;
    fireNanos_ = firing(index_);
    if (fireNanos_ <= now) {
        uint64_t missed = uint64_t(double(now - startNanos_) / double(intervalNanos_));
        if (missed > index_) index_ = missed;
        while ((fireNanos_ = firing(index_)) <= now) ++index_;
    }
}

// ---- the registry

void wakeRunLoops(const RunLoop* except) {
    std::lock_guard<std::mutex> hold(registryLock);
    for (RunLoop* loop : registry())
        if (loop != except) loop->wake();
}

const RunLoop* currentThreadRunLoop() {
    if (thisThread() == mainThread()) return &RunLoop::main();
    return threadLoop.loop.get();
}

// ---- RunLoop

RunLoop::RunLoop(pid_t thread) : thread_(thread) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error(std::string("run loop: no eventfd: ") + std::strerror(errno));
    std::lock_guard<std::mutex> hold(registryLock);
    registry().push_back(this);
}

RunLoop::~RunLoop() {
    {
        std::lock_guard<std::mutex> hold(registryLock);
        auto& loops = registry();
        loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
    }
    cancelAll();
    close(wakeFd_);
}

RunLoop& RunLoop::main() {
    // Never destroyed: other threads may post to it while the process exits.
    static RunLoop* loop = new RunLoop(mainThread());
    return *loop;
}

RunLoop& RunLoop::current() {
    if (thisThread() == mainThread()) return main();
    if (!threadLoop.loop) threadLoop.loop.reset(new RunLoop(thisThread()));
    return *threadLoop.loop;
}

void RunLoop::performOnMain(std::function<void()> work) {
    main().post(std::move(work));
}

bool RunLoop::isMain() const {
    return thread_ == mainThread();
}

void RunLoop::checkThread(const char* what) const {
    if (thisThread() != thread_)
        throw std::logic_error(std::string("RunLoop::") + what +
                               " called from a thread that is not the loop's");
}

bool RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
    checkThread("addTimer");
    if (!timer || !timer->valid_ || timer->loop_) return false;
    timer->loop_ = this;
    timers_.insert(Entry{timer->fireNanos_, timer->sequence_, timer});
    return true;
}

std::shared_ptr<Timer> RunLoop::perform(double delay, std::function<void()> work) {
    std::shared_ptr<Timer> timer = Timer::create(delay, false, [work = std::move(work)](Timer&) { work(); });
    addTimer(timer);
    return timer;
}

void RunLoop::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> hold(postLock_);
        posted_.push_back(std::move(work));
        hasPosted_.store(true, std::memory_order_release);
    }
    wake();
}

void RunLoop::wake() const {
    uint64_t one = 1;
    // A full counter already wakes the loop.
    while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void RunLoop::stop() {
    stopRequests_.fetch_add(1, std::memory_order_acq_rel);
    wake();
}

bool RunLoop::takeStop() {
    int pending = stopRequests_.load(std::memory_order_acquire);
    while (pending > 0) {
        if (stopRequests_.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void RunLoop::remove(Timer& timer) {
    auto found = timers_.find(Entry{timer.fireNanos_, timer.sequence_, nullptr});
    if (found == timers_.end()) return;
    // The entry may hold the last reference: let it go after the erase.
    std::shared_ptr<Timer> keep = std::move(found->timer);
    timers_.erase(found);
}

std::optional<double> RunLoop::nextFireDate() const {
    if (timers_.empty()) return std::nullopt;
    return double(timers_.begin()->fire) * 1e-9;
}

void RunLoop::cancelAll() {
    std::set<Entry> timers;
    timers.swap(timers_);
    for (const Entry& entry : timers) {
        entry.timer->valid_ = false;
        entry.timer->loop_ = nullptr;
    }
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> hold(postLock_);
        posted.swap(posted_);
        hasPosted_.store(false, std::memory_order_release);
    }
}

void RunLoop::fireTimer(const std::shared_ptr<Timer>& timer) {
    // Off the schedule while its action runs, so that a nested pass cannot
    // fire it again; the action may invalidate it or spin the loop.
    auto found = timers_.find(Entry{timer->fireNanos_, timer->sequence_, nullptr});
    std::set<Entry>::node_type node;
    if (found != timers_.end()) node = timers_.extract(found);
    timer->firing_ = true;
    struct Finish {
        RunLoop* loop;
        Timer& timer;
        std::set<Entry>::node_type& node;
        ~Finish() {
            timer.firing_ = false;
            if (timer.repeats_ && timer.valid_ && node) {
                timer.advanceSchedule(HostClock::nowNanos());
                node.value().fire = timer.fireNanos_;
                loop->timers_.insert(std::move(node));
            } else {
                timer.valid_ = false;
                timer.loop_ = nullptr;
            }
        }
    } finish{this, *timer, node};
    timer->action_(*timer);
}

bool RunLoop::pass() {
    bool ran = false;
    if (hasPosted_.load(std::memory_order_acquire)) {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> hold(postLock_);
            work.swap(posted_);
            hasPosted_.store(false, std::memory_order_release);
        }
        ran = !work.empty();
        while (!work.empty()) {
            std::function<void()> item = std::move(work.front());
            work.pop_front();
            try {
                item();
            } catch (...) {
                // What the failed item did not get to stays queued, in order.
                std::lock_guard<std::mutex> hold(postLock_);
                posted_.insert(posted_.begin(), std::make_move_iterator(work.begin()),
                               std::make_move_iterator(work.end()));
                if (!posted_.empty()) hasPosted_.store(true, std::memory_order_release);
                throw;
            }
        }
    }
    if (timers_.empty()) return ran;
    int64_t now = HostClock::nowNanos();
    if (timers_.begin()->fire > now) return ran;

    // The timers due now and made before this pass, in order. Timers made
    // or rescheduled by their actions wait for a later pass.
    uint64_t madeBefore = nextSequence.load(std::memory_order_relaxed);
    if (dueByDepth_.size() <= size_t(depth_)) dueByDepth_.resize(depth_ + 1);
    std::vector<std::shared_ptr<Timer>>& due = dueByDepth_[depth_];
    for (const Entry& entry : timers_) {
        if (entry.fire > now) break;
        if (entry.sequence < madeBefore) due.push_back(entry.timer);
    }
    ++depth_;
    struct Leave {
        RunLoop* loop;
        std::vector<std::shared_ptr<Timer>>& due;
        ~Leave() {
            --loop->depth_;
            due.clear();
        }
    } leave{this, due};
    for (size_t i = 0; i < due.size(); ++i) {
        std::shared_ptr<Timer> timer = due[i];
        // An earlier action may have invalidated it, or a nested pass fired it.
        if (!timer->valid_ || timer->loop_ != this || timer->firing_ || timer->fireNanos_ > now) continue;
        fireTimer(timer);
        ran = true;
    }
    return ran;
}

bool RunLoop::workDue() {
    if (hasPosted_.load(std::memory_order_acquire)) return true;
    return !timers_.empty() && timers_.begin()->fire <= HostClock::nowNanos();
}

void RunLoop::waitUntil(std::optional<int64_t> limit) {
    std::optional<int64_t> next = limit;
    if (!timers_.empty() && (!next || timers_.begin()->fire < *next)) next = timers_.begin()->fire;
    struct timespec timeout;
    struct timespec* timeoutPtr = nullptr;
    if (HostClock::isVirtual()) {
        // The main loop moves the clock; other loops wait for it to move.
        if (isMain() && next) {
            // A load under way outside the process holds the clock; once
            // it answered, the pass looks at what it left first.
            if (VirtualClockHold::waitWhileHeld()) return;
            HostClock::advanceToNanos(*next);
            return;
        }
    } else if (next) {
        int64_t wait = *next - HostClock::nowNanos();
        if (wait <= 0) return;
        timeout.tv_sec = time_t(wait / 1000000000);
        timeout.tv_nsec = long(wait % 1000000000);
        timeoutPtr = &timeout;
    }
    struct pollfd fd = {wakeFd_, POLLIN, 0};
    sleeps_.fetch_add(1, std::memory_order_relaxed);
    int rc = ppoll(&fd, 1, timeoutPtr, nullptr);
    if (rc > 0) {
        uint64_t count;
        (void)!read(wakeFd_, &count, sizeof count);
    }
}

void RunLoop::run() {
    checkThread("run");
    for (;;) {
        if (takeStop()) return;
        bool ran = pass();
        if (takeStop()) return;
        if (!ran && !workDue()) waitUntil(std::nullopt);
    }
}

RunLoop::RunResult RunLoop::runFor(double seconds) {
    checkThread("runFor");
    int64_t limit = HostClock::nowNanos() + secondsToNanos(seconds > 0 ? seconds : 0);
    for (;;) {
        if (takeStop()) return RunResult::Stopped;
        bool ran = pass();
        if (takeStop()) return RunResult::Stopped;
        if (HostClock::nowNanos() >= limit) return RunResult::TimedOut;
        if (!ran && !workDue()) waitUntil(limit);
    }
}

RunLoop::RunResult RunLoop::runOnce(double seconds) {
    checkThread("runOnce");
    int64_t limit = HostClock::nowNanos() + secondsToNanos(seconds > 0 ? seconds : 0);
    if (pass()) return RunResult::Handled;
    while (!workDue()) {
        if (takeStop()) return RunResult::Stopped;
        if (HostClock::nowNanos() >= limit) return RunResult::TimedOut;
        waitUntil(limit);
    }
    return pass() ? RunResult::Handled : RunResult::TimedOut;
}

} // namespace hostfoundation
