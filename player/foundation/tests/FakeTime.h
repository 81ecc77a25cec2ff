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
    void setMs(uint64_t ms) { now().store(kStart + ms * 1000); }
    uint64_t ms() const { return (now().load() - kStart) / 1000; }

    // Returns on a signal (1) or once the fake clock has passed the limit
    // (0); between the two it polls the condition in short real slices.
    int32_t conditionWaitMs(pthread_cond_t* condition, PlatformCriticalSection* section,
                            uint32_t ms) override {
        const uint64_t deadline = now().load() + uint64_t(ms) * 1000;
        for (;;) {
            if (now().load() >= deadline) return 0;
            if (player::conditionWaitMs(condition, section, 1) == 1) return 1;
        }
    }
    void sleepMs(uint32_t ms) override {
        advanceMs(ms);
        yieldThread();
    }

private:
    static constexpr uint64_t kStart = 1000000;
    static std::atomic<uint64_t>& now() {
        static std::atomic<uint64_t> value{kStart};
        return value;
    }
    static uint64_t read() { return now().load(); }
};

} // namespace player::testing
