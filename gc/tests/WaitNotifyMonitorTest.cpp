#include "gc/WaitNotifyMonitor.h"

#include "gc/tests/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace HXgc::vmbase {
namespace {

using testing::eventually;

bool anotherThreadCanLock(WaitNotifyMonitor& monitor) {
    bool locked = false;
    std::thread other([&] {
        locked = monitor.tryLock();
        if (locked) monitor.unlock();
    });
    other.join();
    return locked;
}

TEST(WaitNotifyMonitor, IsFreeOnlyWhenUnlockedAsOftenAsLocked) {
    WaitNotifyMonitor monitor;
    monitor.lock();
    monitor.lock();
    EXPECT_TRUE(monitor.tryLock());
    monitor.unlock();
    monitor.unlock();
    EXPECT_TRUE(monitor.isHeldByCurrentThread());
    EXPECT_FALSE(anotherThreadCanLock(monitor));
    monitor.unlock();
    EXPECT_FALSE(monitor.isHeldByCurrentThread());
    EXPECT_TRUE(anotherThreadCanLock(monitor));
}

// A wait gives up every hold, so another thread can take the monitor, and
// holds it as often again afterwards.
TEST(WaitNotifyMonitor, WaitReleasesEveryHoldAndRestoresThem) {
    for (bool timed : {false, true}) {
        WaitNotifyMonitor monitor;
        bool signalled = false; // guarded by the monitor
        monitor.lock();
        monitor.lock();
        std::thread other([&] {
            monitor.lock();
            signalled = true;
            monitor.notifyAll();
            monitor.unlock();
        });
        while (!signalled) {
            if (timed)
                EXPECT_FALSE(monitor.waitTimeout(60000));
            else
                monitor.wait();
        }
        other.join();
        EXPECT_TRUE(monitor.isHeldByCurrentThread());
        monitor.unlock();
        EXPECT_FALSE(anotherThreadCanLock(monitor));
        monitor.unlock();
        EXPECT_TRUE(anotherThreadCanLock(monitor));
    }
}

TEST(WaitNotifyMonitor, TimedWaitTimesOutWhenNobodyNotifies) {
    WaitNotifyMonitor monitor;
    monitor.lock();
    monitor.lock();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(monitor.waitTimeout(50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_TRUE(monitor.isHeldByCurrentThread());
    monitor.unlock();
    monitor.unlock();
    EXPECT_TRUE(anotherThreadCanLock(monitor));
}

// Waiters that all sit in wait() before anything is signalled.
struct Waiters {
    static constexpr int kCount = 4;
    WaitNotifyMonitor monitor;
    int waiting = 0; // guarded by the monitor
    int tokens = 0;
    bool open = false;
    std::atomic<int> proceeded{0};
    std::vector<std::thread> threads;

    Waiters() {
        for (int i = 0; i < kCount; ++i) {
            threads.emplace_back([this] {
                monitor.lock();
                ++waiting;
                while (tokens == 0 && !open) monitor.wait();
                if (!open) --tokens;
                monitor.unlock();
                ++proceeded;
            });
        }
    }
    ~Waiters() {
        for (auto& thread : threads) thread.join();
    }
    bool allWaiting() {
        monitor.lock();
        bool all = waiting == kCount;
        monitor.unlock();
        return all;
    }
};

TEST(WaitNotifyMonitor, NotifyWakesAWaiterEachTime) {
    Waiters waiters;
    ASSERT_TRUE(eventually([&] { return waiters.allWaiting(); }));
    for (int i = 1; i <= Waiters::kCount; ++i) {
        waiters.monitor.lock();
        ++waiters.tokens;
        waiters.monitor.notify();
        waiters.monitor.unlock();
        ASSERT_TRUE(eventually([&] { return waiters.proceeded.load() == i; }));
    }
}

TEST(WaitNotifyMonitor, NotifyAllWakesEveryWaiter) {
    Waiters waiters;
    ASSERT_TRUE(eventually([&] { return waiters.allWaiting(); }));
    waiters.monitor.lock();
    waiters.open = true;
    waiters.monitor.notifyAll();
    waiters.monitor.unlock();
    ASSERT_TRUE(eventually([&] { return waiters.proceeded.load() == Waiters::kCount; }));
}

TEST(WaitNotifyMonitorDeathTest, WaitingWithoutHoldingTheMonitorIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WaitNotifyMonitor monitor;
    EXPECT_DEATH(monitor.wait(), "does not hold");
    EXPECT_DEATH(monitor.waitTimeout(1), "does not hold");
    EXPECT_DEATH(monitor.unlock(), "does not hold");
}

} // namespace
} // namespace HXgc::vmbase
