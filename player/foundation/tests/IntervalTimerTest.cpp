#include "player/foundation/IntervalTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "player/foundation/IntervalHost.h"
#include "player/foundation/IntervalMgr.h"

namespace player {
namespace {

// A player at 24 frames a second whose clock the test sets.
struct TestHost : IntervalHost {
    int32_t timerMs() const override { return int32_t(now); }
    bool limitFramerate() const override { return limit; }
    double framePeriodMs() const override { return framePeriod; }
    double nextFrameTimeMs() const override { return nextFrame; }
    int32_t rootContentVersion() const override { return version; }
    void setTimerDispatch(bool on) override { dispatching = on; }
    void checkQuitRequested() override { ++quitChecks; }
    void cancelPendingTimerCalls(IntervalTimer* timer) override { purged.push_back(timer); }
    bool canAccess(const SecurityContext* caller, const SecurityContext* target) override {
        return caller == target || caller == trusted;
    }

    double now = 0;
    bool limit = true;
    double framePeriod = 1000.0 / 24;
    double nextFrame = 1e9; // far away unless a test sets it
    int32_t version = 13;
    bool dispatching = false;
    int quitChecks = 0;
    std::vector<IntervalTimer*> purged;
    const SecurityContext* trusted = nullptr;
};

class CountingTimer : public IntervalTimer {
public:
    CountingTimer(double interval, bool repeat, IntervalHost* host, ScriptPlayer* target = nullptr,
                  const SecurityContext* context = nullptr)
        : IntervalTimer(interval, repeat, host, target, context) {
        declareNoTargetCheck();
    }
    void fire() override {
        ++fires;
        if (tally) ++*tally;
        dueAtFire.push_back(due());
        if (onFire) onFire();
        if (!repeats()) setDone();
    }
    void detach() override { ++detaches; }

    int fires = 0;
    int* tally = nullptr; // outlives the timer, which is purged once done
    int detaches = 0;
    std::vector<double> dueAtFire;
    std::function<void()> onFire;
};

std::vector<int> ticksOf(const IntervalTimer& timer) {
    std::vector<int> ticks;
    for (int i = 0; i < IntervalTimer::kPatternTicks; ++i)
        if (timer.firesOnTick(i)) ticks.push_back(i);
    return ticks;
}

TEST(IntervalTimerPattern, IntervalsAreFittedOntoThirtyTwoSixtiethsOfASecond) {
    TestHost host;
    std::vector<int> all(32);
    for (int i = 0; i < 32; ++i) all[i] = i;
    struct Case {
        double interval;
        bool limit;
        std::vector<int> ticks;
    } cases[] = {
        {50, true, {2, 5, 8, 11, 14, 17, 20, 23, 26, 29}},
        {40, true, {2, 4, 7, 9, 11, 14, 16, 19, 21, 23, 26, 28, 31}},
        {100, true, {5, 11, 17, 23, 29}},
        {1000.0 / 60, true, all},
        {1, true, all},
        {5, false, all},
        {0, false, all},
    };
    for (const Case& c : cases) {
        host.limit = c.limit;
        CountingTimer timer(c.interval, true, &host);
        EXPECT_EQ(ticksOf(timer), c.ticks) << c.interval;
    }
}

TEST(IntervalTimerPattern, TheLimitRaisesShortIntervalsToOneSixtieth) {
    TestHost host;
    CountingTimer timer(1, true, &host);
    EXPECT_DOUBLE_EQ(timer.effectiveInterval(), 1000.0 / 60);
    host.limit = false;
    EXPECT_EQ(timer.effectiveInterval(), 1);
}

class IntervalMgrTest : public ::testing::Test {
protected:
    CountingTimer* add(double interval, bool repeat = true, ScriptPlayer* target = nullptr,
                       const SecurityContext* context = nullptr) {
        auto* timer = new CountingTimer(interval, repeat, &host, target, context);
        double id = 0;
        EXPECT_TRUE(manager.add(timer, id));
        lastId = id;
        return timer;
    }
    // Runs a short pass at every millisecond up to `until`, and a frame
    // pass at every frame time on the way.
    void runUntil(double until, bool framePasses = true) {
        while (host.now < until) {
            host.now += 1;
            if (framePasses && host.now >= nextFrame) {
                manager.runFramePass();
                nextFrame += host.framePeriod;
            } else {
                manager.runShortPass();
            }
        }
    }

    TestHost host;
    IntervalMgr manager{&host};
    double lastId = 0;
    double nextFrame = 1000.0 / 24;
};

TEST_F(IntervalMgrTest, AOneMillisecondIntervalUnderTheLimitFiresEverySixtiethOfASecond) {
    CountingTimer* timer = add(1);
    runUntil(1000, false);
    EXPECT_GE(timer->fires, 59);
    EXPECT_LE(timer->fires, 61);
    for (size_t i = 1; i < timer->dueAtFire.size(); ++i)
        EXPECT_NEAR(timer->dueAtFire[i] - timer->dueAtFire[i - 1], 1000.0 / 60, 1e-9) << i;
}

TEST_F(IntervalMgrTest, WithoutTheLimitAOneMillisecondIntervalFiresOncePerPassAndIsRephasedWhenBehind) {
    host.limit = false;
    CountingTimer* timer = add(1);
    runUntil(100, false);
    EXPECT_EQ(timer->fires, 99); // once in every pass but the one it was created in
    // Five milliseconds without a pass: one firing, then back in phase.
    host.now += 5;
    manager.runShortPass();
    EXPECT_EQ(timer->fires, 100);
    EXPECT_GE(timer->due(), host.now);
    EXPECT_LT(timer->due(), host.now + 1);
    manager.runShortPass(); // same clock: not due again
    EXPECT_EQ(timer->fires, 100);
}

TEST_F(IntervalMgrTest, AZeroIntervalCreatedByAFiringTimerFiresInThatPassOnlyForOldContent) {
    host.limit = false;
    for (int32_t version : {12, 13}) {
        host.version = version;
        int childFires = 0;
        bool made = false;
        CountingTimer* parent = add(100, false);
        parent->onFire = [&] {
            add(0, false)->tally = &childFires;
            made = true;
        };
        host.now += 200;
        manager.runFramePass();
        ASSERT_TRUE(made);
        EXPECT_EQ(childFires, version == 12 ? 1 : 0) << version;
        // A non-zero interval waits for the next pass in both.
        CountingTimer* late = nullptr;
        CountingTimer* again = add(100, false);
        again->onFire = [&] { late = add(50, false); };
        host.now += 200;
        manager.runFramePass();
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(late->fires, 0) << version;
        manager.clear();
    }
}

TEST_F(IntervalMgrTest, ADeviceSleepOfAMinuteFiresOnceAndRephases) {
    CountingTimer* timer = add(100);
    runUntil(1000);
    EXPECT_GE(timer->fires, 9);
    EXPECT_LE(timer->fires, 10);
    int before = timer->fires;
    host.now += 60000;
    nextFrame = host.now;
    runUntil(host.now + 1); // one frame pass after the wake-up
    manager.runFramePass();
    EXPECT_EQ(timer->fires, before + 1);
    EXPECT_GE(timer->due(), 60000 + 1000);
    double phase = timer->due() - host.now;
    EXPECT_GE(phase, -1);
    EXPECT_LT(phase, 100);
    runUntil(host.now + 1000);
    EXPECT_GE(timer->fires, before + 10);
    EXPECT_LE(timer->fires, before + 11);
}

TEST_F(IntervalMgrTest, TimersAfterAFiringInOnePassSeeTheClockItMoved) {
    host.limit = false;
    CountingTimer* first = add(100); // due at 100
    host.now = 10;
    CountingTimer* second = add(100); // due at 110
    host.now = 50;
    manager.runFramePass();
    // The first one's script runs for 20 ms: the second is due by then.
    first->onFire = [&] { host.now += 20; };
    host.now = 100;
    manager.runFramePass();
    EXPECT_EQ(first->fires, 1);
    EXPECT_EQ(second->fires, 1);
    // Without the slow script the next pass fires only the first.
    first->onFire = nullptr;
    host.now = 200;
    manager.runFramePass();
    EXPECT_EQ(first->fires, 2);
    EXPECT_EQ(second->fires, 1);
}

TEST_F(IntervalMgrTest, TheShortPassServesTimersNotSlowerThanTheFrames) {
    host.limit = false;
    CountingTimer* equal = add(host.framePeriod);
    CountingTimer* slower = add(host.framePeriod + 1);
    CountingTimer* faster = add(10);
    EXPECT_EQ(manager.shortCount(), 1); // below the frame period
    runUntil(500, false);
    EXPECT_GT(equal->fires, 0);
    EXPECT_GT(faster->fires, 0);
    EXPECT_EQ(slower->fires, 0);
    EXPECT_FALSE(host.dispatching);
    EXPECT_GT(host.quitChecks, 0);
    // A new frame rate is picked up by a recount.
    host.framePeriod = 1000.0 / 12;
    manager.runShortPass();
    EXPECT_EQ(manager.shortCount(), 3);
}

TEST_F(IntervalMgrTest, ClearsUnloadsAndPurges) {
    auto* file = reinterpret_cast<ScriptPlayer*>(uintptr_t(0x1000));
    auto* otherFile = reinterpret_cast<ScriptPlayer*>(uintptr_t(0x2000));
    auto* owner = reinterpret_cast<const SecurityContext*>(uintptr_t(0x10));
    auto* stranger = reinterpret_cast<const SecurityContext*>(uintptr_t(0x20));
    int onceFires = 0;
    add(10, false)->tally = &onceFires;
    double onceId = lastId;
    CountingTimer* guarded = add(10, true, nullptr, owner);
    double guardedId = lastId;
    CountingTimer* ofFile = add(10, true, file);
    CountingTimer* ofOther = add(10, true, otherFile);
    EXPECT_EQ(manager.count(), 4u);

    EXPECT_FALSE(manager.isClearDenied(999, stranger)); // never handed out
    manager.markDone(999);
    host.now += 100;
    manager.runFramePass();
    EXPECT_EQ(onceFires, 1);
    EXPECT_EQ(manager.find(onceId), nullptr); // purged after firing
    EXPECT_FALSE(manager.isClearDenied(onceId, stranger));
    manager.markDone(onceId); // already gone: nothing

    EXPECT_TRUE(manager.isClearDenied(guardedId, stranger));
    EXPECT_FALSE(manager.isClearDenied(guardedId, owner));
    host.trusted = stranger;
    EXPECT_FALSE(manager.isClearDenied(guardedId, stranger));
    manager.markDone(guardedId);
    EXPECT_EQ(manager.find(guardedId), guarded); // until the next frame pass
    manager.runShortPass();
    EXPECT_EQ(manager.find(guardedId), guarded);
    manager.runFramePass();
    EXPECT_EQ(manager.find(guardedId), nullptr);
    EXPECT_EQ(host.purged.size(), 2u);

    manager.removeForTarget(file);
    EXPECT_EQ(manager.count(), 1u);
    EXPECT_EQ(manager.find(lastId), ofOther);
    EXPECT_EQ(host.purged.back(), ofFile);
    EXPECT_EQ(ofOther->detaches, 0);

    // Ids are not reused.
    add(10);
    EXPECT_EQ(lastId, 5);
}

TEST_F(IntervalMgrTest, ATimerFinishedByItsOwnerIsPurgedByTheNextFramePass) {
    // Owners finish their timers directly (a stopped script timer), not
    // through the manager; a finished timer taken over is purged too.
    CountingTimer* kept = add(10);
    CountingTimer* stopped = add(10);
    const double stoppedId = lastId;
    auto* early = new CountingTimer(10, true, &host, nullptr, nullptr);
    early->setDone();
    double earlyId = 0;
    ASSERT_TRUE(manager.add(early, earlyId));
    host.now += 20;
    manager.runFramePass();
    EXPECT_EQ(manager.find(earlyId), nullptr);
    EXPECT_EQ(manager.count(), 2u);
    for (int i = 0; i < 3; ++i) {
        host.now += 20;
        manager.runFramePass();
    }
    EXPECT_EQ(manager.count(), 2u);
    stopped->setDone();
    stopped->setDone();
    host.now += 20;
    manager.runFramePass();
    EXPECT_EQ(manager.find(stoppedId), nullptr);
    EXPECT_EQ(manager.count(), 1u);
    EXPECT_EQ(host.purged.back(), stopped);
    const int fires = kept->fires;
    host.now += 20;
    manager.runFramePass();
    EXPECT_EQ(manager.count(), 1u);
    EXPECT_EQ(kept->fires, fires + 1);
}

TEST_F(IntervalMgrTest, APassFiresInTableOrderAndReachesTimersAddedInLaterBuckets) {
    // Old content, where a zero interval made by a firing timer fires in
    // the same pass when the walk has yet to reach its bucket. The table
    // keeps its first size: never 64 timers at once.
    host.limit = false;
    host.version = 12;
    ASSERT_EQ(IntervalMgr::kInitialBuckets, 127u);
    while (lastId < 122) {
        const double first = lastId + 1;
        for (int i = 0; i < 50 && lastId < 122; ++i) add(1e9);
        for (double id = first; id <= lastId; ++id) manager.markDone(id);
        host.now += 20;
        manager.runFramePass();
    }
    ASSERT_EQ(manager.count(), 0u);
    std::vector<double> order;
    auto recorded = [&](CountingTimer* timer, double id) {
        timer->onFire = [&order, id] { order.push_back(id); };
    };
    recorded(add(10), 123);
    CountingTimer* parent = add(10, false);
    ASSERT_EQ(lastId, 124);
    parent->onFire = [&] {
        order.push_back(124);
        // Ids 125 and 126 land in buckets after the parent's, 127 to 130
        // in buckets 0 to 3.
        for (int i = 0; i < 6; ++i) {
            CountingTimer* child = add(0);
            recorded(child, lastId);
        }
    };
    host.now += 20;
    manager.runFramePass();
    EXPECT_EQ(order, (std::vector<double>{123, 124, 125, 126}));
    // Twice: the first pass after the table changed, then one over the
    // unchanged table.
    for (int pass = 0; pass < 2; ++pass) {
        order.clear();
        host.now += 20;
        manager.runFramePass();
        EXPECT_EQ(order, (std::vector<double>{127, 128, 129, 130, 123, 125, 126})) << pass;
    }
    // A timer finished and purged leaves the order of the rest.
    manager.markDone(128);
    host.now += 20;
    manager.runFramePass();
    order.clear();
    host.now += 20;
    manager.runFramePass();
    EXPECT_EQ(order, (std::vector<double>{127, 129, 130, 123, 125, 126}));
}

TEST_F(IntervalMgrTest, TimersClearedOrAddedByAFiringTimerAreSafe) {
    host.limit = false;
    std::vector<CountingTimer*> made;
    int firstFires = 0;
    CountingTimer* first = add(10);
    first->tally = &firstFires;
    first->onFire = [&] {
        // Enough new timers to need a bigger table, and a clear of all.
        for (int i = 0; i < 100; ++i) made.push_back(add(1000));
        manager.removeForTarget(nullptr);
        manager.clear();
    };
    host.now += 20;
    manager.runFramePass();
    EXPECT_EQ(firstFires, 1);
    EXPECT_EQ(manager.count(), 0u);
    for (int i = 0; i < 200; ++i) add(1000);
    EXPECT_EQ(manager.count(), 200u);
    EXPECT_NE(manager.find(lastId), nullptr);
    EXPECT_NE(manager.find(lastId - 199), nullptr);
}

} // namespace
} // namespace player
