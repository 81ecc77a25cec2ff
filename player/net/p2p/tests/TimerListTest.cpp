#include "player/net/p2p/TimerList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "P2pTestSupport.h"

namespace rtmfp {
namespace {

// The owner's side of a list: a clock the test moves and a count of the
// change notices.
struct FakeClock {
    uint32_t now = 0;
    int changes = 0;
    static uint32_t read(void* self) { return static_cast<FakeClock*>(self)->now; }
    static void changed(void* self) { ++static_cast<FakeClock*>(self)->changes; }
};

class TimerListTest : public testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        list = new SortedTimerList(FakeClock::read, &clock, FakeClock::changed, &clock);
    }
    void TearDown() override {
        RefObject::release(list);
        LibraryFixture::TearDown();
    }
    FakeClock clock;
    SortedTimerList* list = nullptr;
};

struct FireLog {
    std::vector<std::pair<int, uint32_t>> fired;
};

// A timer that logs (id, now) and runs an action on itself.
struct Action {
    FireLog* log;
    int id;
    void (*then)(Timer*, uint32_t) = nullptr;
};

CallbackTimer* loggingTimer(Action* action) {
    return new CallbackTimer(
        [](Timer* timer, uint32_t now, void* context) {
            auto* a = static_cast<Action*>(context);
            a->log->fired.emplace_back(a->id, now);
            if (a->then) a->then(timer, now);
        },
        action, 0);
}

TEST_F(TimerListTest, DeadlinesCompareAcrossTheWrap) {
    EXPECT_EQ(timeBefore(0xFFFFFFF0u, 0x10u), 1);
    EXPECT_EQ(timeBefore(0x10u, 0xFFFFFFF0u), 0);
    FireLog log;
    Action late{&log, 2}, early{&log, 1};
    CallbackTimer* a = loggingTimer(&late);
    CallbackTimer* b = loggingTimer(&early);
    clock.now = 0xFFFFFFE0u;
    ASSERT_EQ(list->schedule(a, 0x30), 1); // due 0x00000010
    ASSERT_EQ(list->schedule(b, 0x10), 1); // due 0xFFFFFFF0
    EXPECT_EQ(list->first(), b);
    clock.now = 0x20;
    EXPECT_EQ(list->fireDue(), 2);
    EXPECT_EQ(log.fired, (std::vector<std::pair<int, uint32_t>>{{1, 0x20}, {2, 0x20}}));
    EXPECT_EQ(a->list(), list) << "a one-shot timer keeps its list";
    ASSERT_EQ(a->setDeadline(0x25), 1) << "and a new deadline re-arms it there";
    EXPECT_EQ(list->count(), 1);
    RefObject::release(a);
    RefObject::release(b);
}

TEST_F(TimerListTest, PeriodsSkipMissedRunsAndCallbacksPlaceTheirOwnTimers) {
    FireLog log;
    Action periodic{&log, 1};
    CallbackTimer* timer = loggingTimer(&periodic);
    clock.now = 900;
    ASSERT_EQ(list->scheduleRepeating(timer, 100, 100), 1);
    EXPECT_EQ(timer->deadline(), 1000u);
    clock.now = 1350;
    EXPECT_EQ(list->fireDue(), 1);
    EXPECT_EQ(timer->deadline(), 1400u);
    EXPECT_EQ(list->count(), 1);

    Action cancels{&log, 2, [](Timer* t, uint32_t) { t->cancel(); }};
    CallbackTimer* cancelling = loggingTimer(&cancels);
    ASSERT_EQ(list->scheduleRepeating(cancelling, 10, 5), 1);
    Action rearms{&log, 3, [](Timer* t, uint32_t now) { t->setDeadline(now + 1000); }};
    CallbackTimer* rearming = loggingTimer(&rearms);
    ASSERT_EQ(list->scheduleRepeating(rearming, 10, 5), 1);
    clock.now = 1360;
    EXPECT_EQ(list->fireDue(), 2);
    EXPECT_EQ(cancelling->isCancelled(), 1);
    EXPECT_EQ(rearming->deadline(), 2360u) << "the period is not applied on top of a new deadline";
    EXPECT_EQ(list->count(), 2);
    clock.now = 5000;
    log.fired.clear();
    list->fireDue();
    for (auto [id, now] : log.fired) EXPECT_NE(id, 2) << "a cancelled timer never runs again";
    EXPECT_EQ(cancelling->setDeadline(6000), 0);
    EXPECT_EQ(list->scheduleRepeating(cancelling, 1, 1), 0);
    EXPECT_EQ(list->scheduleRepeating(rearming, 1, -1), 0);
    EXPECT_EQ(list->scheduleRepeating(nullptr, 1, 1), 0);
    for (Timer* t :
         {static_cast<Timer*>(timer), static_cast<Timer*>(cancelling), static_cast<Timer*>(rearming)}) {
        t->cancel();
        RefObject::release(t);
    }
}

TEST_F(TimerListTest, ACallbackMayDropItsTimersLastReference) {
    int deleted = 0;
    struct Dropper : Timer {
        explicit Dropper(int* deleted) : deleted(deleted) {}
        ~Dropper() override { ++*deleted; }
        void onFire(uint32_t) override {
            cancel();
            RefObject::release(this);
        }
        int* deleted;
    };
    auto* timer = new Dropper(&deleted);
    ASSERT_EQ(list->schedule(timer, 5), 1);
    clock.now = 5;
    EXPECT_EQ(list->fireDue(), 1);
    EXPECT_EQ(deleted, 1) << "gone once fireDue let go of it";
}

TEST_F(TimerListTest, WaitsAndOwnership) {
    EXPECT_EQ(list->timeUntilNext(5000), 5000);
    uint32_t deadline = 0;
    EXPECT_EQ(list->nextDeadline(&deadline), 0);
    auto* timer = new Timer;
    clock.now = 100;
    int changesBefore = clock.changes;
    ASSERT_EQ(list->schedule(timer, 200), 1);
    EXPECT_GT(clock.changes, changesBefore) << "the owner hears of the new earliest deadline";
    EXPECT_EQ(list->timeUntilNext(5000), 200);
    EXPECT_EQ(list->timeUntilNext(50), 50);
    ASSERT_EQ(list->nextDeadline(&deadline), 1);
    EXPECT_EQ(deadline, 300u);
    clock.now = 301;
    EXPECT_EQ(list->timeUntilNext(5000), 0);

    auto* other = new SortedTimerList(FakeClock::read, &clock);
    EXPECT_EQ(other->schedule(timer, 10), 0) << "a timer of another list is refused";
    EXPECT_EQ(other->count(), 0);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(timer->deadline(), 300u);
    ASSERT_EQ(timer->scheduleIn(50), 1);
    EXPECT_EQ(timer->deadline(), 351u);
    EXPECT_EQ(list->count(), 1) << "rescheduling re-sorts, never duplicates";
    Timer idle;
    EXPECT_EQ(idle.scheduleIn(5), 0);
    RefObject::release(other);
    RefObject::release(list);
    list = nullptr;
    EXPECT_EQ(timer->list(), nullptr) << "a destroyed list's timers forget it";
    EXPECT_EQ(timer->referenceCount(), 1);
    RefObject::release(timer);
    list = new SortedTimerList(FakeClock::read, &clock);
}

// Random scheduling, cancelling and clock steps across the 32-bit wrap,
// against a vector of (deadline, address) sorted the same way: the same
// timers run in the same order at the same readings.
TEST_F(TimerListTest, AgreesWithASortedVectorOfDeadlines) {
    std::mt19937 random(2553);
    FireLog log;
    constexpr int kTimers = 64;
    std::vector<Action> actions(kTimers);
    std::vector<CallbackTimer*> timers;
    for (int i = 0; i < kTimers; ++i) {
        actions[i] = Action{&log, i};
        timers.push_back(loggingTimer(&actions[i]));
    }
    struct Entry {
        uint32_t deadline;
        int32_t period;
        bool scheduled;
    };
    std::vector<Entry> model(kTimers, Entry{0, 0, false});
    clock.now = 0xFFFF0000u;
    std::vector<std::pair<int, uint32_t>> expected;
    for (int step = 0; step < 300000; ++step) {
        int i = int(random() % kTimers);
        switch (random() % 5) {
        case 0:
        case 1: {
            uint32_t delay = random() % 500;
            int32_t period = random() % 3 == 0 ? int32_t(1 + random() % 200) : 0;
            ASSERT_EQ(list->scheduleRepeating(timers[i], delay, period), 1);
            model[i] = Entry{clock.now + delay, period, true};
            break;
        }
        case 2:
            if (model[i].scheduled) {
                ASSERT_EQ(list->remove(timers[i]), 1);
                model[i].scheduled = false;
            }
            break;
        case 3:
            clock.now += random() % 300;
            break;
        default: {
            uint32_t now = clock.now;
            auto due = [&]() {
                int best = -1;
                for (int k = 0; k < kTimers; ++k) {
                    if (!model[k].scheduled || timeBefore(now, model[k].deadline)) continue;
                    if (best < 0 || timeBefore(model[k].deadline, model[best].deadline) ||
                        (model[k].deadline == model[best].deadline && timers[k] < timers[best]))
                        best = k;
                }
                return best;
            };
            int ran = 0;
            for (int k = due(); k >= 0; k = due(), ++ran) {
                expected.emplace_back(k, now);
                if (model[k].period > 0) {
                    uint32_t late = now - model[k].deadline;
                    model[k].deadline += (late / uint32_t(model[k].period) + 1) * uint32_t(model[k].period);
                } else {
                    model[k].scheduled = false;
                }
            }
            ASSERT_EQ(list->fireDue(), ran) << step;
            break;
        }
        }
        int32_t scheduled =
            int32_t(std::count_if(model.begin(), model.end(), [](const Entry& e) { return e.scheduled; }));
        ASSERT_EQ(list->count(), scheduled) << step;
    }
    EXPECT_EQ(log.fired, expected);
    EXPECT_GT(expected.size(), 10000u);
    for (CallbackTimer* timer : timers) {
        timer->cancel();
        RefObject::release(timer);
    }
}

} // namespace
} // namespace rtmfp
