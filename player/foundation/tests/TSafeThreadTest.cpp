#include "player/foundation/TSafeThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FoundationTestSupport.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/ThreadList.h"
#include "player/foundation/WaitEvent.h"

namespace player {
namespace {

using testing::eventually;
using testing::Gate;

class TSafeThreadTest : public testing::HeapFixture {
protected:
    void TearDown() override {
        setMediaClockSource(nullptr);
        setClockBaseMicros(0);
        testing::HeapFixture::TearDown();
    }
};

// A body from a function object: the argument is the Task.
struct Task {
    std::function<void()> work;
    static int32_t body(void* argument) {
        static_cast<Task*>(argument)->work();
        return 0;
    }
};

// A clock that moves on by `step` microseconds at every read, so that stop
// limits pass after a few polls.
std::atomic<uint64_t> fakeNow{0};
std::atomic<uint64_t> fakeStep{0};
uint64_t advancingClock() {
    return fakeNow.fetch_add(fakeStep.load()) + fakeStep.load();
}

TEST_F(TSafeThreadTest, StopOfAThreadThatNeverStartedReturnsAtOnce) {
    TSafeThread thread(98);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.stop(1000000), 1);
    EXPECT_EQ(thread.threadKind(), 98);
}

TEST_F(TSafeThreadTest, TheBodyRunsNamedAndTheThreadCanStartAgain) {
    TSafeThread thread(100);
    std::string longName(200, 'n');
    longName.replace(0, 16, "FileReference-xy");
    char seenName[32] = {};
    std::atomic<int> runs{0};
    Task task{[&] {
        pthread_getname_np(pthread_self(), seenName, sizeof seenName);
        ++runs;
    }};
    ASSERT_TRUE(thread.start(&Task::body, &task, TSafeThread::kModeNormal, longName.c_str(), nullptr));
    EXPECT_EQ(std::string(thread.name()), longName.substr(0, 127));
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_STREQ(seenName, "FileReference-x"); // the system keeps 15 characters
    ASSERT_TRUE(thread.start(&Task::body, &task, TSafeThread::kModeHighPriority, nullptr, nullptr));
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_STREQ(thread.name(), "");
}

TEST_F(TSafeThreadTest, StartIsRefusedWhileRunning) {
    TSafeThread thread(106);
    Gate release;
    Task task{[&] { release.waitOpen(); }};
    ASSERT_TRUE(thread.start(&Task::body, &task, 0, "NetConnection", nullptr));
    EXPECT_FALSE(thread.start(&Task::body, &task, 0, "NetConnection", nullptr));
    release.open();
    EXPECT_EQ(thread.stop(60000), 1);
}

TEST_F(TSafeThreadTest, StopZeroRequestsChecksOnceAndGivesUp) {
    TSafeThread thread(118);
    Gate release;
    std::atomic<bool> sawStop{false};
    Task task{[&] {
        release.waitOpen();
        sawStop = thread.isStopRequested();
    }};
    ASSERT_TRUE(thread.start(&Task::body, &task, 0, "ScriptTimeout", nullptr));
    EXPECT_EQ(thread.stop(0), 0);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_TRUE(thread.isStopRequested());
    release.open();
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_TRUE(sawStop.load());
    EXPECT_FALSE(thread.isStopRequested()); // cleared when the body returned
}

TEST_F(TSafeThreadTest, AStopLimitRunsOutAcrossAWrapOfThePlayerClock) {
    // 50 ms before the player clock wraps, 30 ms a read.
    fakeNow = (uint64_t(1) << 31) * 1000 - 50000;
    fakeStep = 30000;
    setClockBaseMicros(1);
    setMediaClockSource(&advancingClock);
    TSafeThread thread(112);
    Gate release;
    Task task{[&] { release.waitOpen(); }};
    ASSERT_TRUE(thread.start(&Task::body, &task, 0, nullptr, nullptr));
    int32_t before = getTimerMs();
    EXPECT_EQ(thread.stop(100), 0);  // over, not cut short or stretched by the wrap
    EXPECT_LT(getTimerMs(), before); // the clock did wrap meanwhile
    release.open();
    EXPECT_EQ(thread.stop(1000000000), 1);
}

TEST_F(TSafeThreadTest, AnAbortInTheBodyEndsItAndReleasesItsSections) {
    heap->addDestroyHold();
    TMutex shared;
    TSafeThread thread(98);
    std::atomic<bool> afterAbort{false};
    Task task{[&] {
        CriticalSectionGuard hold(shared);
        HXgc::GCHeap::abortOutOfMemory();
        afterAbort = true;
    }};
    ASSERT_TRUE(thread.start(&Task::body, &task, 0, "BackgroundThread", nullptr));
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_FALSE(afterAbort.load());
    CriticalSectionGuard hold(shared); // free again
    EXPECT_EQ(shared.holdCount(), 0u);
    heap->removeDestroyHold();
}

TEST_F(TSafeThreadTest, WithoutAHeapTheBodyIsSkipped) {
    HXgc::GCHeap::destroy();
    TSafeThread thread(98);
    std::atomic<bool> ran{false};
    Task task{[&] { ran = true; }};
    ASSERT_TRUE(thread.start(&Task::body, &task, 0, nullptr, nullptr));
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_FALSE(ran.load());
}

TEST_F(TSafeThreadTest, TheDestructorCancelsABodyThatIgnoresTheStop) {
    fakeNow = 1000;
    fakeStep = 500000; // the 2,000 ms limit passes after a few polls
    setClockBaseMicros(1);
    setMediaClockSource(&advancingClock);
    WaitEvent never;
    std::atomic<bool> started{false}, unwound{false};
    struct Unwound {
        std::atomic<bool>& flag;
        ~Unwound() { flag = true; }
    };
    Task task{[&] {
        Unwound mark{unwound};
        started = true;
        never.wait(0xFFFFFFFFu); // a cancellation point; nobody signals
    }};
    auto thread = std::make_unique<TSafeThread>(112);
    ASSERT_TRUE(thread->start(&Task::body, &task, 0, nullptr, nullptr));
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    thread.reset(); // returns only once the body has gone
    EXPECT_TRUE(unwound.load());
}

// ---- Thread lists

class ThreadListTest : public TSafeThreadTest {};

// A body that counts its loops and parks at the top of each one.
struct Worker {
    TSafeThread thread{98};
    std::atomic<uint64_t> loops{0};
    std::atomic<bool>* quit = nullptr; // shared by all workers
    std::atomic<bool> leave{false};    // this one only
    static int32_t body(void* argument) {
        auto* self = static_cast<Worker*>(argument);
        while (!self->quit->load() && !self->leave.load()) {
            self->thread.suspendPoint();
            ++self->loops;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return 0;
    }
};

TEST_F(ThreadListTest, ThirtyTwoAreRegisteredSuspendedAndResumedAndTheThirtyThirdRunsFree) {
    ThreadList list;
    std::atomic<bool> quit{false};
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 33; ++i) {
        workers.push_back(std::make_unique<Worker>());
        workers.back()->quit = &quit;
        ASSERT_TRUE(workers.back()->thread.start(&Worker::body, workers.back().get(), 0, "VPAD", &list));
    }
    EXPECT_EQ(list.count(), 32u);
    EXPECT_TRUE(list.contains(&workers[31]->thread));
    EXPECT_FALSE(list.contains(&workers[32]->thread));

    list.suspendAll();
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(eventually([&] { return workers[i]->thread.isSuspended(); }));
    std::vector<uint64_t> parkedAt;
    for (int i = 0; i < 32; ++i) parkedAt.push_back(workers[i]->loops.load());
    Worker& free = *workers[32];
    uint64_t freeBefore = free.loops.load();
    ASSERT_TRUE(eventually([&] { return free.loops.load() > freeBefore + 3; }));
    EXPECT_FALSE(free.thread.isSuspended());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(workers[i]->loops.load(), parkedAt[i]) << "worker " << i;

    list.resumeAll();
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(eventually([&] { return workers[i]->loops.load() > parkedAt[i]; })) << "worker " << i;

    // One registered thread ends: the next start registers again.
    workers[0]->leave = true;
    ASSERT_TRUE(eventually([&] { return !workers[0]->thread.isRunning(); }));
    EXPECT_EQ(list.count(), 31u);
    std::atomic<bool> quitLate{false};
    Worker late;
    late.quit = &quitLate;
    ASSERT_TRUE(late.thread.start(&Worker::body, &late, 0, "VPAD", &list));
    EXPECT_TRUE(list.contains(&late.thread));

    quit = true;
    quitLate = true;
    for (auto& worker : workers) ASSERT_TRUE(eventually([&] { return !worker->thread.isRunning(); }));
    ASSERT_TRUE(eventually([&] { return !late.thread.isRunning(); }));
    EXPECT_EQ(list.count(), 0u);
}

TEST_F(ThreadListTest, AResumeBeforeTheSafePointMeansTheThreadNeverParks) {
    ThreadList list;
    TSafeThread thread(117);
    Gate reachSafePoint;
    std::atomic<bool> passed{false};
    Task task{[&] {
        reachSafePoint.waitOpen();
        thread.suspendPoint();
        passed = true;
    }};
    ASSERT_TRUE(thread.start(&Task::body, &task, 0, "BrowseInfo", &list));
    list.suspendAll();
    list.resumeAll();
    reachSafePoint.open();
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_TRUE(passed.load());
}

// ---- Trace lines

std::mutex traceMutex;
std::vector<std::string> traced;
void collect(int32_t category, const char* text) {
    std::lock_guard<std::mutex> hold(traceMutex);
    traced.push_back(std::to_string(category) + ":" + text);
}

TEST_F(TSafeThreadTest, LifeEventsGoToTheTraceInCategoryTwo) {
    {
        std::lock_guard<std::mutex> hold(traceMutex);
        traced.clear();
    }
    setTraceSink(&collect);
    setTraceMask(1u << kTraceLifeEvents);
    TSafeThread thread(98);
    Gate release;
    Task task{[&] {
        release.waitOpen();
        thread.suspendPoint();
    }};
    ASSERT_TRUE(thread.start(&Task::body, &task, 0, nullptr, nullptr));
    thread.markForSuspend();
    release.open();
    ASSERT_TRUE(eventually([&] { return thread.isSuspended(); }));
    thread.resume();
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    traceLog(40, "never");
    setTraceMask(0);
    setTraceSink(nullptr);

    std::vector<std::string> expected = {"2:Thread Start", "2:Mark thread for suspending", "2:TSafeThread ",
                                         "2:Thread Suspended", "2:Thread Resumed"};
    std::lock_guard<std::mutex> hold(traceMutex);
    ASSERT_EQ(traced.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(traced[i].rfind(expected[i], 0), 0u) << traced[i];
    EXPECT_NE(traced[2].find(": Marked for suspending\n"), std::string::npos);
}

} // namespace
} // namespace player
