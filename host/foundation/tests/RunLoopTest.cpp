// The run loop on the virtual clock: the order timers and performs run in,
// nested spins, stopping, other threads' work and other threads' loops.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/Timer.h"
#include "host/foundation/VirtualClockHold.h"
#include "host/foundation/tests/VirtualClockFixture.h"

namespace hostfoundation {
namespace {

using Log = std::function<void(const std::string&)>;

struct OrderCase {
    const char* name;
    // Schedules the case's timers; `log` records "label@seconds".
    std::function<void(const Log& log, std::vector<std::shared_ptr<Timer>>& keep)> setUp;
    double runSeconds;
    const char* expected;
};

class RunLoopOrderTest : public VirtualClockTest {};

TEST_F(RunLoopOrderTest, TimersAndPerformsRunInTheirOrder) {
    const OrderCase cases[] = {
        {"equal fire times go by creation; a repeating timer keeps its slot",
         [](const Log& log, auto& keep) {
             keep.push_back(Timer::schedule(1.0, false, [log](Timer&) { log("A"); }));
             keep.push_back(Timer::schedule(1.0, true, [log](Timer&) { log("B"); }));
             keep.push_back(Timer::schedule(1.0, false, [log](Timer&) { log("C"); }));
         },
         2.5, "A@1 B@1 C@1 B@2"},
        {"an earlier fire date goes first, whatever the creation order",
         [](const Log& log, auto& keep) {
             keep.push_back(Timer::schedule(2.0, false, [log](Timer&) { log("late"); }));
             keep.push_back(Timer::schedule(0.5, false, [log](Timer&) { log("early"); }));
         },
         3, "early@0.5 late@2"},
        {"a timer invalidated by an earlier one's action does not fire",
         [](const Log& log, auto& keep) {
             auto victim = std::make_shared<std::shared_ptr<Timer>>();
             keep.push_back(Timer::schedule(1.0, false, [log, victim](Timer&) {
                 log("killer");
                 (*victim)->invalidate();
             }));
             *victim = Timer::schedule(1.0, true, [log](Timer&) { log("victim"); });
             keep.push_back(*victim);
         },
         3, "killer@1"},
        {"delay-0 performs from a timer run on a later pass, after the work already due, first in first out",
         [](const Log& log, auto& keep) {
             keep.push_back(Timer::schedule(1.0, false, [log](Timer&) {
                 log("A");
                 RunLoop::current().perform(0, [log] { log("P1"); });
                 RunLoop::current().perform(0, [log] { log("P2"); });
             }));
             keep.push_back(Timer::schedule(1.0, false, [log](Timer&) { log("B"); }));
         },
         2, "A@1 B@1 P1@1 P2@1"},
        {"a spin inside an action fires the other timers, never the running one, which then keeps its "
         "schedule",
         [](const Log& log, auto& keep) {
             auto first = std::make_shared<bool>(true);
             keep.push_back(Timer::schedule(1.0, true, [log, first](Timer&) {
                 log("R");
                 if (!*first) return;
                 *first = false;
                 RunLoop::current().runFor(2.5);
                 log("R-end");
             }));
             keep.push_back(Timer::schedule(1.5, false, [log](Timer&) { log("X"); }));
             keep.push_back(Timer::schedule(1.0, true, [log](Timer&) { log("Y"); }));
         },
         4.5, "R@1 Y@1 X@1.5 Y@2 Y@3 R-end@3.5 R@4 Y@4"},
        {"a repeating timer may invalidate itself",
         [](const Log& log, auto& keep) {
             auto count = std::make_shared<int>(0);
             keep.push_back(Timer::schedule(1.0, true, [log, count](Timer& self) {
                 log("T");
                 if (++*count == 3) self.invalidate();
             }));
         },
         6, "T@1 T@2 T@3"},
        {"user info travels with the timer; a perform may be cancelled",
         [](const Log& log, auto& keep) {
             keep.push_back(Timer::schedule(
                 0.25, false, [log](Timer& t) { log(std::any_cast<std::string>(t.userInfo())); },
                 std::string("info")));
             RunLoop::current().perform(0.5, [log] { log("cancelled"); })->invalidate();
         },
         1, "info@0.25"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunLoop::main().cancelAll();
        start_ = HostClock::nowNanos();
        std::string got;
        Log log = [&](const std::string& what) { got += (got.empty() ? "" : " ") + what + "@" + elapsed(); };
        std::vector<std::shared_ptr<Timer>> keep;
        c.setUp(log, keep);
        EXPECT_EQ(RunLoop::main().runFor(c.runSeconds), RunLoop::RunResult::TimedOut);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(HostClock::nowNanos() - start_, secondsToNanos(c.runSeconds));
    }
}

class RunLoopTest : public VirtualClockTest {};

TEST_F(RunLoopTest, OneShotTimersEndInvalidAndLeaveTheLoop) {
    auto once = Timer::schedule(1.0, false, [](Timer& t) { EXPECT_TRUE(t.isValid()); });
    EXPECT_EQ(RunLoop::main().timerCount(), 1u);
    ASSERT_TRUE(RunLoop::main().nextFireDate());
    EXPECT_EQ(*RunLoop::main().nextFireDate(), once->fireDate());
    RunLoop::main().runFor(2);
    EXPECT_FALSE(once->isValid());
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
    // A spent or scheduled timer cannot be added again.
    EXPECT_FALSE(RunLoop::main().addTimer(once));
    auto repeating = Timer::schedule(1.0, true, [](Timer&) {});
    EXPECT_FALSE(RunLoop::main().addTimer(repeating));
}

// Work outside the process holds the virtual clock: the main loop waits on
// the real clock and does not move the virtual one while a hold is on; a
// released hold, or one past its real deadline, lets it go on.
TEST_F(RunLoopTest, AHoldKeepsTheVirtualClockUntilReleasedOrPastItsDeadline) {
    int fired = 0;
    auto timer = Timer::schedule(1.0, false, [&](Timer&) { ++fired; });
    {
        auto hold = std::make_unique<VirtualClockHold>(60);
        EXPECT_EQ(VirtualClockHold::count(), 1);
        // What the network answers comes as posted work; the hold goes
        // with it.
        std::thread answer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            RunLoop::performOnMain([&] { EXPECT_EQ(fired, 0); });
            hold->release();
        });
        const int64_t realStart = HostClock::realNowNanos();
        RunLoop::main().runFor(2);
        answer.join();
        EXPECT_GE(HostClock::realNowNanos() - realStart, secondsToNanos(0.09));
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(elapsed(), "2");
        EXPECT_EQ(VirtualClockHold::count(), 0);
    }
    // A hold never released counts only until its own deadline.
    start_ = HostClock::nowNanos();
    auto again = Timer::schedule(1.0, false, [&](Timer&) { ++fired; });
    VirtualClockHold forgotten(0.05);
    const int64_t realStart = HostClock::realNowNanos();
    RunLoop::main().runFor(2);
    EXPECT_GE(HostClock::realNowNanos() - realStart, secondsToNanos(0.04));
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(elapsed(), "2");
}

TEST_F(RunLoopTest, StopEndsTheInnermostRunOnly) {
    std::string got;
    RunLoop& loop = RunLoop::main();
    loop.perform(0, [&] {
        loop.perform(1, [&] { loop.stop(); });
        loop.run();
        got += "inner@" + elapsed();
        loop.perform(1, [&] { loop.stop(); });
    });
    loop.run();
    got += " outer@" + elapsed();
    EXPECT_EQ(got, "inner@1 outer@2");
}

TEST_F(RunLoopTest, RunOnceRunsOnePassOrWaitsForTheNextWork) {
    RunLoop& loop = RunLoop::main();
    int fired = 0;
    auto timer = Timer::schedule(1.0, true, [&](Timer&) { ++fired; });
    // Nothing due within half a second: the clock moves to the limit.
    EXPECT_EQ(loop.runOnce(0.5), RunLoop::RunResult::TimedOut);
    EXPECT_EQ(elapsed(), "0.5");
    EXPECT_EQ(loop.runOnce(5), RunLoop::RunResult::Handled);
    EXPECT_EQ(elapsed(), "1");
    EXPECT_EQ(fired, 1);
    timer->invalidate();
}

TEST_F(RunLoopTest, LoopCallsAreRefusedFromOtherThreads) {
    std::string error;
    std::thread other([&] {
        try {
            RunLoop::main().runFor(1);
        } catch (const std::logic_error& e) {
            error = e.what();
        }
    });
    other.join();
    EXPECT_NE(error.find("runFor"), std::string::npos) << error;
}

TEST_F(RunLoopTest, PerformsFromEightThreadsRunOnceEachInEachThreadsOrder) {
    constexpr int kThreads = 8, kEach = 500;
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                RunLoop::performOnMain([&, t, i] {
                    EXPECT_TRUE(RunLoop::main().isMain());
                    seen[t].push_back(i);
                    if (++total == kThreads * kEach) RunLoop::main().stop();
                });
        });
    RunLoop::main().run();
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(total, kThreads * kEach);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kEach)) << "thread " << t;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(RunLoopTest, OtherThreadsLoopsFollowTheVirtualClock) {
    std::promise<void> scheduled;
    std::string got;
    std::thread worker([&] {
        RunLoop& own = RunLoop::current();
        EXPECT_FALSE(own.isMain());
        auto timer = Timer::schedule(2.0, false, [&](Timer&) {
            got = "fired@" + elapsed();
            own.stop();
        });
        scheduled.set_value();
        own.run();
    });
    scheduled.get_future().wait();
    // The main loop has nothing to do: it moves the clock to its limit, and
    // the worker's loop sees the time pass.
    RunLoop::main().runFor(3);
    worker.join();
    EXPECT_EQ(got, "fired@3");
}

TEST_F(RunLoopTest, TenThousandRepeatsLandOnTheirSchedule) {
    // Each firing is computed from the start: no drift after many of them.
    uint64_t sleepsBefore = RunLoop::main().sleepCount();
    int fired = 0;
    int64_t last = 0;
    auto timer = Timer::schedule(0.001, true, [&](Timer& t) {
        ++fired;
        last = t.fireNanos();
    });
    RunLoop::main().runFor(10);
    EXPECT_EQ(fired, 10000);
    EXPECT_EQ(last - start_, 10000000000);
    EXPECT_EQ(RunLoop::main().sleepCount(), sleepsBefore);
    timer->invalidate();
}

} // namespace
} // namespace hostfoundation
