#include "gc/SafepointCoordinator.h"

#include "gc/Platform.h"
#include "gc/SafepointScope.h"
#include "gc/VMThread.h"
#include "gc/WaitNotifyMonitor.h"
#include "gc/tests/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace HXgc::vmbase {
namespace {

using testing::eventually;
using testing::FunctionRunnable;
using testing::FunctionTask;
using testing::Gate;

// What a VM core's interrupt check does: take the code, answer a safepoint
// request, hand any other code back to the caller.
int32_t checkInterrupt(std::atomic<int32_t>& word) {
    int32_t code = word.exchange(0);
    if (code == kSafepointInterrupt) {
        answerSafepointRequest();
        return 0;
    }
    return code;
}

// A thread that runs "VM code" registered with a coordinator. Its body gets
// the thread's interrupt word; the record is published once registered.
class Participant {
public:
    Participant(SafepointCoordinator* coordinator, uintptr_t identity, std::function<void(Participant&)> body)
        : m_body([this, coordinator, identity, body] {
              SafepointScope scope(coordinator, &interrupt, identity);
              record = scope.record();
              body(*this);
          }),
          m_thread(&m_body) {}
    ~Participant() { m_thread.join(); }

    void start() { ASSERT_TRUE(m_thread.start()); }
    void join() { m_thread.join(); }
    bool registered() const { return record.load() != nullptr; }
    bool stopped() const { return registered() && record.load()->stopped.load() == 1; }

    // Checks its interrupt word and counts its progress until told to quit.
    void spin() {
        while (!quit) {
            checkInterrupt(interrupt);
            ++progress;
        }
    }

    std::atomic<int32_t> interrupt{0};
    std::atomic<SafepointParticipant*> record{nullptr};
    std::atomic<uint64_t> progress{0};
    std::atomic<bool> quit{false};

private:
    FunctionRunnable m_body;
    VMThread m_thread;
};

void yieldALot() {
    for (int i = 0; i < 2000; ++i) std::this_thread::yield();
}

TEST(SafepointCoordinator, TaskWithoutOtherParticipantsRunsAtOnce) {
    SafepointCoordinator coordinator;
    EXPECT_GE(coordinator.processors(), 1);
    std::atomic<int32_t> interrupt{0};
    SafepointScope scope(&coordinator, &interrupt, 1);
    EXPECT_EQ(SafepointParticipant::current(), scope.record());
    int runs = 0;
    FunctionTask task([&] {
        ++runs;
        EXPECT_TRUE(coordinator.hasRequester());
        EXPECT_EQ(scope.record()->stopped.load(), 1);
    });
    coordinator.runTaskAtSafepoint(&task);
    coordinator.runTaskAtSafepoint(&task);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(coordinator.hasRequester());
    EXPECT_EQ(scope.record()->stopped.load(), 0);
}

// Two threads answer requests at their interrupt checks, one waits on a
// monitor and one blocks on a contended monitor. The task runs with all four
// stopped; the blocked ones that get their monitor during the task wait until
// it is over; afterwards every thread goes on.
TEST(SafepointCoordinator, TaskRunsWithEveryParticipantStopped) {
    SafepointCoordinator coordinator;
    std::atomic<int32_t> myInterrupt{0};
    SafepointScope scope(&coordinator, &myInterrupt, 100);

    WaitNotifyMonitor waitedOn;
    bool released = false; // guarded by waitedOn
    std::atomic<bool> woke{false};
    WaitNotifyMonitor contended;
    std::atomic<bool> gotLock{false};
    contended.lock();

    std::vector<std::unique_ptr<Participant>> spinners;
    for (uintptr_t id : {1, 2})
        spinners.push_back(std::make_unique<Participant>(&coordinator, id, [](Participant& p) { p.spin(); }));
    Participant waiter(&coordinator, 3, [&](Participant& p) {
        waitedOn.lock();
        while (!released) waitedOn.wait();
        waitedOn.unlock();
        woke = true;
        p.spin();
    });
    Participant locker(&coordinator, 4, [&](Participant& p) {
        contended.lock();
        gotLock = true;
        contended.unlock();
        p.spin();
    });
    for (auto& s : spinners) s->start();
    waiter.start();
    locker.start();
    for (auto& s : spinners) ASSERT_TRUE(eventually([&] { return s->progress.load() > 0; }));
    ASSERT_TRUE(eventually([&] { return waiter.stopped(); }));
    ASSERT_TRUE(eventually([&] { return locker.stopped(); }));

    std::vector<uint64_t> progressAtTask;
    FunctionTask task([&] {
        for (auto& s : spinners) {
            EXPECT_TRUE(s->stopped());
            progressAtTask.push_back(s->progress.load());
        }
        EXPECT_TRUE(waiter.stopped());
        EXPECT_TRUE(locker.stopped());

        // Let both blocked threads get their monitor: they must not go on.
        contended.unlock();
        waitedOn.lock();
        released = true;
        waitedOn.notifyAll();
        waitedOn.unlock();
        yieldALot();
        EXPECT_FALSE(gotLock);
        EXPECT_FALSE(woke);
        EXPECT_TRUE(waiter.stopped());
        EXPECT_TRUE(locker.stopped());
        for (size_t i = 0; i < spinners.size(); ++i) {
            EXPECT_TRUE(spinners[i]->stopped());
            EXPECT_EQ(spinners[i]->progress.load(), progressAtTask[i]);
        }
    });
    coordinator.runTaskAtSafepoint(&task);
    ASSERT_EQ(progressAtTask.size(), spinners.size());

    for (size_t i = 0; i < spinners.size(); ++i)
        EXPECT_TRUE(eventually([&] { return spinners[i]->progress.load() > progressAtTask[i]; }));
    EXPECT_TRUE(eventually([&] { return gotLock.load() && woke.load(); }));
    EXPECT_TRUE(eventually([&] { return waiter.progress.load() > 0 && locker.progress.load() > 0; }));
    for (auto& s : spinners) s->quit = true;
    waiter.quit = true;
    locker.quit = true;
}

// Timed waits and sleeps are safe regions too: a thread blocked in one does
// not hold up a task, and the stack position it published covers its frames,
// so a conservative scan from there sees the values they hold.
TEST(SafepointCoordinator, TimedWaitAndSleepPublishTheirStackAndDoNotHoldUpATask) {
    SafepointCoordinator coordinator;
    std::atomic<int32_t> myInterrupt{0};
    SafepointScope scope(&coordinator, &myInterrupt, 100);

    WaitNotifyMonitor monitor;
    std::atomic<bool> release{false};
    std::atomic<uintptr_t> waiterMarker{0}, sleeperMarker{0};
    bool waiterTimedOut = true;
    Participant waiter(&coordinator, 1, [&](Participant&) {
        volatile uintptr_t marker = 0x5afe;
        waiterMarker = reinterpret_cast<uintptr_t>(&marker);
        monitor.lock();
        while (!release) waiterTimedOut = monitor.waitTimeoutAtSafepoint(60000);
        monitor.unlock();
        EXPECT_EQ(marker, 0x5afeu);
    });
    Participant sleeper(&coordinator, 2, [&](Participant&) {
        volatile uintptr_t marker = 0x51ee;
        sleeperMarker = reinterpret_cast<uintptr_t>(&marker);
        while (!release) spillRegistersAndCall([](void* sp, void*) { sleepAtSafepoint(sp, 1); }, nullptr);
        EXPECT_EQ(marker, 0x51eeu);
    });
    waiter.start();
    sleeper.start();
    ASSERT_TRUE(eventually([&] { return waiter.stopped() && sleeper.stopped(); }));

    bool ran = false;
    FunctionTask task([&] {
        ran = true;
        for (Participant* p : {&waiter, &sleeper}) {
            uintptr_t marker = p == &waiter ? waiterMarker.load() : sleeperMarker.load();
            auto position = reinterpret_cast<uintptr_t>(p->record.load()->stackPosition.load());
            // The stack grows down: the published position lies below the
            // blocked frame's locals, within the thread's stack.
            EXPECT_NE(position, 0u);
            EXPECT_LT(position, marker);
            EXPECT_LT(marker - position, 1u << 20);
            EXPECT_EQ(*reinterpret_cast<volatile uintptr_t*>(marker), p == &waiter ? 0x5afeu : 0x51eeu);
        }
    });
    coordinator.runTaskAtSafepoint(&task);
    EXPECT_TRUE(ran);

    release = true;
    monitor.lock();
    monitor.notifyAll();
    monitor.unlock();
    waiter.join();
    sleeper.join();
    EXPECT_FALSE(waiterTimedOut);
}

// A thread without a safepoint record waits plainly, and a timeout reports it.
TEST(SafepointCoordinator, TimedWaitWithoutARecordIsPlain) {
    WaitNotifyMonitor monitor;
    monitor.lock();
    EXPECT_EQ(SafepointParticipant::current(), nullptr);
    EXPECT_TRUE(monitor.waitTimeoutAtSafepoint(1));
    EXPECT_TRUE(monitor.isHeldByCurrentThread());
    monitor.unlock();
}

// Tasks requested from two threads at once never overlap, and each runs with
// every other participant stopped.
TEST(SafepointCoordinator, TasksFromTwoThreadsRunOneAfterTheOther) {
    constexpr int kTasksEach = 25;
    SafepointCoordinator coordinator;
    std::vector<Participant*> everyone;
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> notStopped{0};
    std::atomic<int> tasksRun{0};
    Gate go;

    auto requester = [&](Participant& self) {
        FunctionTask task([&] {
            if (inside.exchange(true)) ++overlaps;
            for (Participant* p : everyone)
                if (p != &self && !p->stopped()) ++notStopped;
            std::this_thread::yield();
            inside = false;
            ++tasksRun;
        });
        go.waitOpen();
        for (int i = 0; i < kTasksEach; ++i) {
            checkInterrupt(self.interrupt);
            self.record.load()->coordinator->runTaskAtSafepoint(&task);
        }
        self.spin();
    };
    Participant first(&coordinator, 1, requester);
    Participant second(&coordinator, 2, requester);
    Participant spinnerA(&coordinator, 3, [](Participant& p) { p.spin(); });
    Participant spinnerB(&coordinator, 4, [](Participant& p) { p.spin(); });
    everyone = {&first, &second, &spinnerA, &spinnerB};
    for (Participant* p : everyone) p->start();
    for (Participant* p : everyone) ASSERT_TRUE(eventually([&] { return p->registered(); }));
    go.open();
    ASSERT_TRUE(eventually([&] { return tasksRun.load() == 2 * kTasksEach; }));
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(notStopped, 0);
    for (Participant* p : everyone) p->quit = true;
}

// A participant with another interrupt pending makes the requester back off
// and retry; the pending code is never overwritten.
TEST(SafepointCoordinator, PendingInterruptMakesTheRequesterRetry) {
    SafepointCoordinator coordinator;
    Gate checkAgain;
    std::vector<int32_t> codesSeen; // read after the join
    Participant busy(&coordinator, 1, [&](Participant& p) {
        checkAgain.waitOpen(); // running, but not checking interrupts yet
        while (!p.quit) {
            int32_t code = p.interrupt.exchange(0);
            if (code != 0) codesSeen.push_back(code);
            if (code == kSafepointInterrupt) answerSafepointRequest();
        }
    });
    busy.interrupt = 5;
    busy.start();
    ASSERT_TRUE(eventually([&] { return busy.registered(); }));

    std::atomic<bool> ran{false};
    FunctionTask task([&] {
        ran = true;
        EXPECT_TRUE(busy.stopped());
    });
    Participant requester(&coordinator, 2, [&](Participant&) { coordinator.runTaskAtSafepoint(&task); });
    requester.start();
    // The requester's record stopped while no requester is set: it has backed
    // off (it sets the requester before marking itself stopped).
    ASSERT_TRUE(eventually([&] { return requester.stopped() && !coordinator.hasRequester(); }));
    EXPECT_EQ(busy.interrupt.load(), 5);
    EXPECT_FALSE(ran);

    checkAgain.open();
    requester.join();
    EXPECT_TRUE(ran);
    busy.quit = true;
    busy.join();
    EXPECT_EQ(codesSeen, (std::vector<int32_t>{5, kSafepointInterrupt}));
}

TEST(SafepointCoordinator, RequesterClearsOnlyASafepointRequestOfItsOwn) {
    struct Case {
        int32_t before, after;
    };
    for (Case c : {Case{0, 0}, Case{kSafepointInterrupt, 0}, Case{7, 7}}) {
        SafepointCoordinator coordinator;
        std::atomic<int32_t> interrupt{c.before};
        SafepointScope scope(&coordinator, &interrupt, 1);
        FunctionTask task([] {});
        coordinator.runTaskAtSafepoint(&task);
        EXPECT_EQ(interrupt.load(), c.after) << "code before: " << c.before;
    }
}

// Records with the requester's identity are not asked to stop.
TEST(SafepointCoordinator, SameIdentityIsNotAsked) {
    SafepointCoordinator coordinator;
    std::atomic<int32_t> myInterrupt{0};
    SafepointScope scope(&coordinator, &myInterrupt, 7);
    WaitNotifyMonitor held;
    held.lock();
    Participant sameVM(&coordinator, 7, [&](Participant&) {
        held.lock(); // blocks: counts as stopped
        held.unlock();
    });
    sameVM.start();
    ASSERT_TRUE(eventually([&] { return sameVM.stopped(); }));
    FunctionTask task([] {});
    coordinator.runTaskAtSafepoint(&task);
    EXPECT_EQ(sameVM.interrupt.load(), 0);
    held.unlock();
    sameVM.join();
}

// A thread counts as stopped for its outer group while it works in an inner
// one, and runs for the outer group again once it leaves the inner one.
TEST(SafepointCoordinator, NestedGroups) {
    SafepointCoordinator outer;
    SafepointCoordinator inner;
    std::atomic<int32_t> myInterrupt{0};
    SafepointScope scope(&outer, &myInterrupt, 100);

    std::atomic<SafepointParticipant*> outerRecord{nullptr};
    std::atomic<bool> leftInner{false};
    Gate leave;
    std::atomic<int32_t> innerInterrupt{0};
    Participant nested(&outer, 1, [&](Participant& p) {
        outerRecord = p.record.load();
        {
            SafepointScope innerScope(&inner, &innerInterrupt, 2);
            EXPECT_EQ(SafepointParticipant::current(), innerScope.record());
            EXPECT_EQ(innerScope.record()->enclosing, p.record.load());
            leave.waitOpen(); // works in the inner group without checking interrupts
        }
        EXPECT_EQ(SafepointParticipant::current(), p.record.load());
        leftInner = true;
        p.spin();
    });
    nested.start();
    ASSERT_TRUE(eventually([&] { return nested.stopped(); }));

    int runs = 0;
    FunctionTask task([&] { ++runs; });
    outer.runTaskAtSafepoint(&task);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(nested.interrupt.load(), 0); // not asked: it was stopped

    leave.open();
    ASSERT_TRUE(eventually([&] { return leftInner.load(); }));
    EXPECT_EQ(outerRecord.load()->stopped.load(), 0);
    uint64_t before = nested.progress.load();
    FunctionTask checking([&] {
        ++runs;
        EXPECT_TRUE(nested.stopped());
        uint64_t atTask = nested.progress.load();
        yieldALot();
        EXPECT_EQ(nested.progress.load(), atTask);
    });
    outer.runTaskAtSafepoint(&checking); // answered at its interrupt check
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(eventually([&] { return nested.progress.load() > before; }));
    nested.quit = true;
}

TEST(SafepointCoordinator, SafepointSleepCountsAsStopped) {
    SafepointCoordinator coordinator;
    std::atomic<int32_t> myInterrupt{0};
    SafepointScope scope(&coordinator, &myInterrupt, 100);
    std::atomic<bool> stopSleeping{false};
    Participant sleeper(&coordinator, 1, [&](Participant&) {
        while (!stopSleeping) {
            spillRegistersAndCall([](void* position, void*) { sleepAtSafepoint(position, 1); }, nullptr);
        }
    });
    sleeper.start();
    ASSERT_TRUE(eventually([&] { return sleeper.stopped(); }));
    bool ran = false;
    FunctionTask task([&] {
        ran = true;
        EXPECT_TRUE(sleeper.stopped());
        EXPECT_NE(sleeper.record.load()->stackPosition.load(), nullptr);
    });
    coordinator.runTaskAtSafepoint(&task);
    EXPECT_TRUE(ran);
    stopSleeping = true;
}

TEST(SafepointCoordinatorDeathTest, TaskFromAThreadThatIsNotAParticipantIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SafepointCoordinator coordinator;
    FunctionTask task([] {});
    EXPECT_DEATH(coordinator.runTaskAtSafepoint(&task), "not a participant");
}

} // namespace
} // namespace HXgc::vmbase
