// A fake player clock for tests: it drives the media clock the player clock
// reads and the timed waits of service threads. Time moves only when a test
// advances it or code under test sleeps on it.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/ThreadWaits.h"
#include "player/foundation/WaitClock.h"

namespace player::testing {

class FakeTime : public WaitClock {
public:
    FakeTime() {
        now().store(kStart);
        setClockBaseMicros(kStart);
        setMediaClockSource(&read);
        setWaitClock(this);
    }
    ~FakeTime() override {
        setWaitClock(nullptr);
        setMediaClockSource(nullptr);
        setClockBaseMicros(0);
    }

    void advanceMs(uint64_t ms) { now().fetch_add(ms * 1000); }
    uint64_t ms() const { return (now().load() - kStart) / 1000; }

    // Returns 1 once ready holds (polled under the section in short real
    // slices, so no wake-up can be missed) and 0 once the fake clock has
    // passed the limit.
    int32_t conditionWaitMs(pthread_cond_t* condition, PlatformCriticalSection* section, uint32_t ms,
                            Ready ready, const void* argument) override {
        const uint64_t deadline = now().load() + uint64_t(ms) * 1000;
        ++waiting_;
        lastDeadline_.store(deadline);
        int32_t result = 0;
        for (;;) {
            if (ready && ready(argument)) {
                result = 1;
                break;
            }
            if (now().load() >= deadline) break;
            if (player::conditionWaitMs(condition, section, 1) == 1 && !ready) {
                result = 1;
                break;
            }
        }
        --waiting_;
        return result;
    }
    // True while a timed wait that began at the current fake time for ms
    // is in progress: advancing by ms then ends exactly that wait.
    bool hasWaitEndingIn(uint64_t ms) const {
        return waiting_.load() > 0 && lastDeadline_.load() == now().load() + ms * 1000;
    }
    void sleepMs(uint32_t ms) override {
        const uint64_t target = now().load() + uint64_t(ms) * 1000;
        // A held clock stops at the hold and the sleeper waits, in real
        // time, until the test releases it.
        for (uint64_t hold; target > (hold = hold_.load());) {
            uint64_t current = now().load();
            if (current < hold) now().compare_exchange_strong(current, hold);
            yieldThread();
        }
        if (hold_.load() == kNoHold) {
            advanceMs(ms);
        } else {
            uint64_t current = now().load();
            while (current < target && !now().compare_exchange_weak(current, target)) {
            }
        }
        yieldThread();
    }
    // Sleeps go no further than ms until releaseSleeps: a test thread can
    // then act at that time however the threads are scheduled.
    void holdSleepsAtMs(uint64_t ms) { hold_.store(kStart + ms * 1000); }
    void releaseSleeps() { hold_.store(kNoHold); }

private:
    std::atomic<int> waiting_{0};
    std::atomic<uint64_t> lastDeadline_{0};
    static constexpr uint64_t kNoHold = UINT64_MAX;
    std::atomic<uint64_t> hold_{kNoHold};
    static constexpr uint64_t kStart = 1000000;
    static std::atomic<uint64_t>& now() {
        static std::atomic<uint64_t> value{kStart};
        return value;
    }
    static uint64_t read() { return now().load(); }
};

} // namespace player::testing
