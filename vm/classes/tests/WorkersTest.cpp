// Isolates through their states, interruptible waits and termination, the
// Mutex and Condition states under several threads, and what script code
// sees on this system, where workers are not supported.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gc/Telemetry.h"
#include "vm/classes/Aggregate.h"
#include "vm/classes/ChannelItem.h"
#include "vm/classes/ConditionObject.h"
#include "vm/classes/Isolate.h"
#include "vm/classes/MutexObject.h"
#include "vm/classes/tests/ClassesFixture.h"

namespace qvmplus {
namespace {

class TestIsolate : public Isolate {
public:
    using Isolate::Isolate;
    ScriptObject* workerObject(Toplevel*) override { return nullptr; }
    void doRun() override {
        ran = true;
        if (body) body(this);
        aggregate()->isolateFinished(this);
    }
    std::function<void(TestIsolate*)> body;
    std::atomic<bool> ran{false};
};

Isolate* makeTestIsolate(int32_t descriptor, int32_t parent, Aggregate* aggregate) {
    return new TestIsolate(descriptor, parent, aggregate);
}

bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return condition();
}

// A profiler's telemetry that records every span with the depth it saw, on
// a clock that ticks by one per reading and can report what the caller held
// at that moment.
struct RecordingTelemetry : HXgc::Telemetry {
    struct Span {
        std::string name;
        uint64_t start;
        bool force;
        bool uncached;
        int32_t depth;
    };
    uint64_t clock() override {
        if (onClock) onClock();
        return ++now;
    }
    void recordSpan(const char* name, uint64_t start, bool force, bool uncached) override {
        spans.push_back({name, start, force, uncached, depth()});
    }
    uint64_t now = 100;
    std::function<void()> onClock;
    std::vector<Span> spans;
};

class AggregateTest : public ::testing::Test {
protected:
    void TearDown() override {
        exitAll();
        aggregate.clear();
    }
    // Stops every isolate and joins their threads.
    void exitAll() {
        aggregate->requestAggregateExit();
        aggregate->waitForAggregateExit();
    }
    TestIsolate* make(Isolate* parent = nullptr) {
        return static_cast<TestIsolate*>(aggregate->newIsolate(parent));
    }

    FixedHeapRef<Aggregate> aggregate{new Aggregate(makeTestIsolate)};
};

// Each transition's effect on the count of active isolates and the flags.
TEST_F(AggregateTest, TransitionsOnATable) {
    struct Case {
        int32_t from, to;
        int activeDelta;
        bool interrupted, failed;
    };
    const Case cases[] = {
        {1, 2, 0, false, false}, {2, 3, 0, false, false}, {3, 4, 0, false, false}, {4, 5, 0, true, false},
        {5, 5, 0, true, false}, // already terminating: nothing again
        {4, 6, -1, true, false}, {2, 7, -1, false, true}, {4, 8, 0, false, false}, {4, 9, -1, true, false},
    };
    for (const Case& c : cases) {
        TestIsolate* isolate = make();
        if (c.from != 1) aggregate->stateTransition(isolate, c.from);
        int before = aggregate->activeIsolateCount();
        aggregate->stateTransition(isolate, c.to);
        EXPECT_EQ(aggregate->queryState(isolate), c.to) << c.from << "->" << c.to;
        EXPECT_EQ(aggregate->activeIsolateCount() - before, c.activeDelta) << c.from << "->" << c.to;
        EXPECT_EQ(isolate->isInterrupted(), c.interrupted) << c.from << "->" << c.to;
        EXPECT_EQ(isolate->hasFailed(), c.failed) << c.from << "->" << c.to;
        // No thread will end it: end it here so the aggregate can exit.
        if (c.activeDelta == 0) aggregate->stateTransition(isolate, Isolate::kTerminated);
    }
}

TEST_F(AggregateTest, TerminatingBeforeAndWhileStarting) {
    TestIsolate* idle = make();
    EXPECT_EQ(aggregate->activeIsolateCount(), 1);
    EXPECT_EQ(aggregate->primordialDescriptor(), idle->descriptor());
    EXPECT_FALSE(aggregate->requestIsolateExit(idle->descriptor(), nullptr));
    EXPECT_EQ(aggregate->queryState(idle), Isolate::kNew);
    EXPECT_EQ(aggregate->getIsolate(idle->descriptor()), idle);

    TestIsolate* child = make(idle);
    EXPECT_EQ(child->parentDescriptor(), idle->descriptor());
    EXPECT_FALSE(child->isPrimordial());
    // Started but its thread not yet running: stopped by its flag.
    aggregate->stateTransition(child, Isolate::kStarting);
    child->incRef(); // the reference a spawner hands to the thread
    child->incRef(); // ours: the exit takes it out of the table
    EXPECT_TRUE(aggregate->requestIsolateExit(child->descriptor(), nullptr));
    EXPECT_EQ(aggregate->queryState(child), Isolate::kTerminating);
    EXPECT_EQ(aggregate->getIsolate(child->descriptor()), nullptr);
    child->run();
    EXPECT_EQ(aggregate->queryState(child), Isolate::kTerminated);
    EXPECT_FALSE(child->ran);
    child->decRef();

    EXPECT_FALSE(aggregate->requestIsolateExit(999, nullptr));
}

TEST_F(AggregateTest, ARunningIsolateEndsAndItsThreadIsJoined) {
    TestIsolate* isolate = make();
    std::atomic<bool> release{false};
    isolate->body = [&](TestIsolate*) {
        while (!release) std::this_thread::yield();
    };
    ASSERT_TRUE(aggregate->spawnIsolateThread(isolate));
    EXPECT_TRUE(aggregate->hasThreadFor(isolate->descriptor()));
    ASSERT_TRUE(eventually([&] { return isolate->ran.load(); }));
    EXPECT_EQ(aggregate->queryState(isolate), Isolate::kInitializing);
    release = true;
    ASSERT_TRUE(eventually([&] { return aggregate->activeIsolateCount() == 0; }));
    EXPECT_EQ(aggregate->queryState(isolate), Isolate::kTerminated);
}

TEST_F(AggregateTest, DescriptorsWrapToTheLowestFreeAndNoneAfterExit) {
    TestIsolate* a = make();
    TestIsolate* b = make();
    EXPECT_EQ(a->descriptor(), 1);
    EXPECT_EQ(b->descriptor(), 2);
    aggregate->globals().nextDescriptor = INT32_MAX;
    EXPECT_EQ(make()->descriptor(), 3);
    EXPECT_EQ(make()->descriptor(), 4);

    aggregate->requestAggregateExit();
    int active = aggregate->activeIsolateCount();
    EXPECT_EQ(aggregate->newIsolate(nullptr), nullptr);
    EXPECT_EQ(aggregate->activeIsolateCount(), active);
}

// Terminating an isolate blocked in a mutex or condition wait wakes it with
// its wait interrupted; the mutex is not taken.
TEST_F(AggregateTest, TerminationDuringAWaitInterruptsIt) {
    FixedHeapRef<MutexObject::State> mutex(new MutexObject::State);
    FixedHeapRef<ConditionObject::State> condition(new ConditionObject::State(mutex.get()));
    TestIsolate* main = make();
    ASSERT_TRUE(mutex->lock(main));

    TestIsolate* locker = make(main);
    TestIsolate* waiter = make(main);
    std::atomic<int> lockResult{-1};
    std::atomic<int> waitResult{-1};
    RecordingTelemetry waiterTelemetry;
    waiterTelemetry.setEnabled(true);
    locker->body = [&](TestIsolate* self) { lockResult = mutex->lock(self) ? 1 : 0; };
    waiter->body = [&](TestIsolate* self) {
        // Its own mutex and condition, so that it waits on the condition.
        FixedHeapRef<MutexObject::State> m(new MutexObject::State);
        FixedHeapRef<ConditionObject::State> c(new ConditionObject::State(m.get()));
        m->lock(self);
        waitResult = c->wait(-1, self, &waiterTelemetry);
        EXPECT_FALSE(m->isOwnedByCurrentThread());
    };
    const int32_t lockerDescriptor = locker->descriptor();
    ASSERT_TRUE(aggregate->spawnIsolateThread(locker));
    ASSERT_TRUE(aggregate->spawnIsolateThread(waiter));
    ASSERT_TRUE(eventually([&] { return locker->waitingOn() != nullptr && waiter->waitingOn() != nullptr; }));
    ASSERT_TRUE(eventually([&] { return mutex->monitor.hasWaiters(); }));

    const int32_t waiterDescriptor = waiter->descriptor();
    EXPECT_TRUE(aggregate->requestIsolateExit(lockerDescriptor, nullptr));
    EXPECT_TRUE(aggregate->requestIsolateExit(waiterDescriptor, nullptr));
    ASSERT_TRUE(eventually([&] { return lockResult.load() != -1 && waitResult.load() != -1; }));
    EXPECT_EQ(lockResult.load(), 0);
    EXPECT_EQ(waitResult.load(), ConditionObject::State::kInterrupted);
    // An interrupted wait records no span and leaves the depth as it was.
    EXPECT_TRUE(waiterTelemetry.spans.empty());
    EXPECT_EQ(waiterTelemetry.depth(), 0);
    EXPECT_TRUE(mutex->isOwnedByCurrentThread());
    EXPECT_EQ(aggregate->getIsolate(lockerDescriptor), nullptr); // out of the table
    EXPECT_TRUE(mutex->unlock());
    exitAll(); // before the states go
}

// A forced wake for another waiter sends a waiter back to wait; a later
// notify still ends its wait.
TEST_F(AggregateTest, AForcedWakeForAnotherWaiterIsNotANotification) {
    FixedHeapRef<MutexObject::State> mutex(new MutexObject::State);
    FixedHeapRef<ConditionObject::State> condition(new ConditionObject::State(mutex.get()));
    TestIsolate* a = make();
    std::atomic<int> result{-1};
    a->body = [&](TestIsolate* self) {
        mutex->lock(self);
        result = -2;
        result = condition->wait(-1, self);
        mutex->unlock();
    };
    ASSERT_TRUE(aggregate->spawnIsolateThread(a));
    ASSERT_TRUE(eventually([&] { return condition->monitor.hasWaiters(); }));
    condition->monitor.wakeAllWaiters();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), -2);
    EXPECT_TRUE(condition->monitor.hasWaiters());
    TestIsolate* main = make();
    ASSERT_TRUE(mutex->lock(main));
    condition->monitor.notify();
    ASSERT_TRUE(mutex->unlock());
    ASSERT_TRUE(eventually([&] { return result.load() >= 0; }));
    EXPECT_EQ(result.load(), ConditionObject::State::kNotified);
    exitAll();
}

// Threads counting under one mutex, with a condition handing a token round:
// the counts add up and ownership is exclusive.
TEST_F(AggregateTest, MutexAndConditionUnderSeveralThreads) {
    FixedHeapRef<MutexObject::State> mutex(new MutexObject::State);
    FixedHeapRef<ConditionObject::State> condition(new ConditionObject::State(mutex.get()));
    constexpr int kThreads = 3, kRounds = 300;
    int counter = 0; // guarded by the mutex
    int turn = 0;    // guarded by the mutex
    std::atomic<int> inside{0};
    std::vector<TestIsolate*> isolates;
    for (int t = 0; t < kThreads; ++t) {
        TestIsolate* isolate = make();
        isolate->body = [&, t](TestIsolate* self) {
            for (int r = 0; r < kRounds; ++r) {
                ASSERT_TRUE(mutex->lock(self));
                ASSERT_TRUE(mutex->lock(self)); // recursion is counted
                while (turn % kThreads != t) {
                    ASSERT_NE(condition->wait(1000, self), ConditionObject::State::kInterrupted);
                }
                EXPECT_EQ(inside.fetch_add(1), 0);
                ++counter;
                ++turn;
                inside.fetch_sub(1);
                condition->monitor.notifyAll();
                ASSERT_TRUE(mutex->unlock());
                ASSERT_TRUE(mutex->unlock());
            }
        };
        isolates.push_back(isolate);
    }
    for (TestIsolate* isolate : isolates) ASSERT_TRUE(aggregate->spawnIsolateThread(isolate));
    ASSERT_TRUE(eventually([&] { return aggregate->activeIsolateCount() == 0; }));
    EXPECT_EQ(counter, kThreads * kRounds);
    EXPECT_EQ(mutex->owner.load(), 0u);
    EXPECT_EQ(mutex->lockCount, 0u);
    exitAll();
}

TEST(MutexState, OwnershipTryLockAndTimeouts) {
    FixedHeapRef<Aggregate> aggregate(new Aggregate(makeTestIsolate));
    Isolate* me = aggregate->newIsolate(nullptr);
    FixedHeapRef<MutexObject::State> mutex(new MutexObject::State);
    ASSERT_TRUE(mutex->initialised);
    EXPECT_FALSE(mutex->unlock()); // not owned
    EXPECT_TRUE(mutex->tryLock());
    EXPECT_TRUE(mutex->tryLock());
    EXPECT_EQ(mutex->lockCount, 2u);
    bool otherGot = true;
    std::thread([&] { otherGot = mutex->tryLock(); }).join();
    EXPECT_FALSE(otherGot);

    FixedHeapRef<ConditionObject::State> condition(new ConditionObject::State(mutex.get()));
    EXPECT_EQ(condition->wait(5, me), ConditionObject::State::kTimedOut);
    EXPECT_EQ(mutex->lockCount, 2u); // restored
    EXPECT_TRUE(mutex->isOwnedByCurrentThread());
    EXPECT_TRUE(mutex->unlock());
    EXPECT_TRUE(mutex->unlock());
    EXPECT_FALSE(mutex->isOwnedByCurrentThread());

    using C = ConditionObject;
    const std::pair<double, int32_t> timeouts[] = {
        {-1, -1}, {0, 0}, {0.2, 1}, {5, 5}, {std::nan(""), 0}, {1e12, INT32_MAX},
    };
    for (auto [in, out] : timeouts) EXPECT_EQ(C::timeoutMillis(in), out) << in;

    aggregate->requestAggregateExit();
    aggregate->waitForAggregateExit();
}

// The lock operations' spans on an attached telemetry: recorded forced
// while it is active, nothing but the depth raised and lowered while it is
// not. A lock's span starts once the mutex is held; tryLock and wait are
// timed from before they begin, whether or not they succeed.
TEST(MutexState, LockOperationsRecordTheirSpans) {
    FixedHeapRef<Aggregate> aggregate(new Aggregate(makeTestIsolate));
    Isolate* me = aggregate->newIsolate(nullptr);
    FixedHeapRef<MutexObject::State> mutex(new MutexObject::State);
    FixedHeapRef<ConditionObject::State> condition(new ConditionObject::State(mutex.get()));
    RecordingTelemetry telemetry;
    std::vector<bool> heldAtClock;
    telemetry.onClock = [&] { heldAtClock.push_back(mutex->isOwnedByCurrentThread()); };

    // Inactive: no clock reading, no span, the depth back where it was.
    ASSERT_TRUE(mutex->lock(me, &telemetry));
    ASSERT_TRUE(mutex->tryLock(&telemetry));
    EXPECT_EQ(condition->wait(1, me, &telemetry), ConditionObject::State::kTimedOut);
    EXPECT_TRUE(telemetry.spans.empty());
    EXPECT_TRUE(heldAtClock.empty());
    EXPECT_EQ(telemetry.depth(), 0);
    EXPECT_TRUE(mutex->unlock());
    EXPECT_TRUE(mutex->unlock());

    telemetry.setEnabled(true);
    ASSERT_TRUE(mutex->lock(me, &telemetry));
    EXPECT_TRUE(mutex->unlock());
    ASSERT_TRUE(mutex->tryLock(&telemetry));
    EXPECT_EQ(condition->wait(1, me, &telemetry), ConditionObject::State::kTimedOut);
    EXPECT_TRUE(mutex->unlock());
    std::thread holder([&] {
        ASSERT_TRUE(mutex->tryLock());
        bool refused = true;
        std::thread([&] { refused = !mutex->tryLock(&telemetry); }).join();
        EXPECT_TRUE(refused);
        EXPECT_TRUE(mutex->unlock());
    });
    holder.join();

    const char* names[] = {".player.mutex.lock", ".player.mutex.trylock", ".player.condition.wait",
                           ".player.mutex.trylock"};
    ASSERT_EQ(telemetry.spans.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const RecordingTelemetry::Span& span = telemetry.spans[i];
        EXPECT_EQ(span.name, names[i]);
        EXPECT_TRUE(span.force) << span.name;
        EXPECT_FALSE(span.uncached) << span.name;
        EXPECT_EQ(span.depth, 1) << span.name;
        EXPECT_NE(span.start, 0u) << span.name;
    }
    EXPECT_EQ(telemetry.depth(), 0);
    // Held when the lock's clock was read; not yet when tryLock's and the
    // wait's were (the wait's start is before it gave the mutex up, so the
    // caller still held it).
    ASSERT_GE(heldAtClock.size(), 3u);
    EXPECT_TRUE(heldAtClock[0]);
    EXPECT_FALSE(heldAtClock[1]);
    EXPECT_TRUE(heldAtClock[2]);

    // With none attached the operations work as before.
    ASSERT_TRUE(mutex->lock(me, nullptr));
    EXPECT_EQ(condition->wait(1, me, nullptr), ConditionObject::State::kTimedOut);
    EXPECT_TRUE(mutex->unlock());

    aggregate->requestAggregateExit();
    aggregate->waitForAggregateExit();
}

TEST(SharedProperties, SetReplaceDeleteAndRead) {
    FixedHeapRef<Aggregate> aggregate(new Aggregate(makeTestIsolate));
    Isolate* isolate = aggregate->newIsolate(nullptr);
    isolate->setSharedProperty("n", 1, new IntPtrChannelItem(7));
    EXPECT_EQ(isolate->getSharedProperty("n", 1, nullptr), intToAtom(7));
    isolate->setSharedProperty("n", 1, new BooleanChannelItem(true)); // replaces
    EXPECT_EQ(isolate->getSharedProperty("n", 1, nullptr), trueAtom);
    EXPECT_EQ(isolate->getSharedProperty("m", 1, nullptr), undefinedAtom);
    isolate->setSharedProperty("n", 1, nullptr); // undefined deletes
    EXPECT_EQ(isolate->getSharedProperty("n", 1, nullptr), undefinedAtom);
    isolate->setSharedProperty("k", 1, new IntPtrChannelItem(1));
    isolate->releaseActiveResources();
    EXPECT_EQ(isolate->getSharedProperty("k", 1, nullptr), undefinedAtom);
    aggregate->requestAggregateExit();
    aggregate->waitForAggregateExit();
}

// What script code sees here: no workers, so the constructors refuse.
class WorkerClassesTest : public classes_test::ClassesTest {};

TEST_F(WorkerClassesTest, MutexAndConditionRefuseConstructionWithoutWorkers) {
    EXPECT_FALSE(MutexObject::isSupported(toplevel()));
    EXPECT_FALSE(ConditionObject::isSupported(toplevel()));
    VTable* ivtable = objectClass()->ivtable();
    MutexObject* mutex = MutexObject::create(ivtable, nullptr, nullptr);
    EXPECT_EQ(raisedId([&] { mutex->construct(); }), 1520);
    EXPECT_EQ(raisedMessage([&] { mutex->construct(); }), "Error #1520: Mutex cannot be initialized.");
    ASSERT_NE(mutex->state(), nullptr); // attached to the handle, released with it
    ConditionObject* condition = ConditionObject::create(ivtable, nullptr, nullptr);
    EXPECT_EQ(raisedId([&] { condition->construct(mutex); }), 1519);
    EXPECT_EQ(raisedId([&] { condition->construct(nullptr); }), 1519);
    // Without a current isolate lock and unlock of the owner do nothing harmful.
    EXPECT_EQ(raisedId([&] { mutex->unlock(); }), 1514);
}

TEST_F(WorkerClassesTest, ChannelItemsOfPlainValues) {
    FixedHeapRef<Aggregate> aggregate(new Aggregate(makeTestIsolate));
    Isolate* isolate = aggregate->newIsolate(nullptr);
    EXPECT_EQ(isolate->makeChannelItem(toplevel(), undefinedAtom), nullptr);
    const Atom values[] = {trueAtom, falseAtom, intToAtom(-5), core->doubleToAtom(536870912.0),
                           core->doubleToAtom(0.5)};
    for (Atom v : values) {
        ChannelItem* item = isolate->makeChannelItem(toplevel(), v);
        ASSERT_NE(item, nullptr);
        Atom back = item->getAtom(toplevel());
        EXPECT_EQ(core->equals(back, v), trueAtom);
        delete item;
    }
    aggregate->requestAggregateExit();
    aggregate->waitForAggregateExit();
}

} // namespace
} // namespace qvmplus
