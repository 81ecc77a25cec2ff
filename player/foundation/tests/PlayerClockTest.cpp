#include "player/foundation/PlayerClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "host/corefoundation/HostCFTime.h"
#include "host/foundation/HostClock.h"
#include "host/mach/HostTask.h"

namespace player {
namespace {

std::atomic<uint64_t> injectedNow{0};
uint64_t injectedClock() {
    return injectedNow.load();
}

class PlayerClockTest : public ::testing::Test {
protected:
    void TearDown() override {
        setMediaClockSource(nullptr);
        setClockBaseMicros(0);
    }
};

TEST_F(PlayerClockTest, TheFirstReadSetsTheBaseSoTheClockStartsNearZero) {
    setClockBaseMicros(0);
    injectedNow = 5000000;
    setMediaClockSource(&injectedClock);
    EXPECT_EQ(getTimerMs(), 0);
    EXPECT_EQ(clockBaseMicros(), 5000000u);
    injectedNow = 5000000 + 1234400;
    EXPECT_EQ(getTimerMs(), 1234);
    EXPECT_EQ(timerMsUnwrapped(), 1234u);
}

TEST_F(PlayerClockTest, ThePlayerClockWrapsAtTwoToTheThirtyFirst) {
    const uint64_t base = 777;
    const uint64_t wrapMicros = (uint64_t(1) << 31) * 1000;
    setClockBaseMicros(base);
    setMediaClockSource(&injectedClock);
    struct Case {
        uint64_t elapsedMicros;
        int32_t expected;
    } cases[] = {
        {0, 0},
        {wrapMicros - 1000, 2147483647},
        {wrapMicros - 400, 0}, // rounds up to 2^31, which wraps: never a negative value
        {wrapMicros - 600, 2147483647},
        {wrapMicros, 0},
        {wrapMicros + 5000, 5},
        {2 * wrapMicros + 7000, 7},
    };
    for (const Case& c : cases) {
        injectedNow = base + c.elapsedMicros;
        EXPECT_EQ(getTimerMs(), c.expected) << c.elapsedMicros;
        EXPECT_EQ(timerMsFromMicros(c.elapsedMicros), c.expected);
    }
    injectedNow = base + wrapMicros + 5000;
    EXPECT_EQ(timerMsUnwrapped(), (uint64_t(1) << 31) + 5);
}

TEST(Ticks60, CountsSixtiethsOfASecondInIntegers) {
    EXPECT_EQ(ticks60FromTicks(1000000000, 1, 1), 60u); // one second of nanosecond ticks
    EXPECT_EQ(ticks60FromTicks(24000000, 125, 3), 60u); // one second of a 24 MHz counter
    EXPECT_EQ(ticks60FromTicks(16666666, 1, 1), 0u);
    EXPECT_EQ(ticks60FromTicks(16666667, 1, 1), 1u);
    EXPECT_EQ(ticks60FromTicks(uint64_t(1) << 40, 1, 1), uint32_t((uint64_t(1) << 40) * 60 / 1000000000));
    EXPECT_EQ(ticks60FromTicks(1, 1, 0), 0u);
}

// Headless, the player's clocks are the host's virtual clock: ten seconds
// moved on it read as ten seconds on the timer and on the wall clock.
TEST_F(PlayerClockTest, ThePlayersClocksFollowTheVirtualHostClock) {
    hostfoundation::HostClock::useVirtual();
    setClockBaseMicros(mediaTimeMicros());
    ASSERT_EQ(getTimerMs(), 0);
    double wallStart = wallClockMs();
    hostfoundation::HostClock::advanceBy(10.0);
    EXPECT_EQ(getTimerMs(), 10000);
    EXPECT_NEAR(wallClockMs() - wallStart, 10000.0, 0.01);
    hostfoundation::HostClock::useReal();
}

TEST(WallClock, IsMillisecondsSince1970) {
    double before = double(std::time(nullptr)) * 1000.0;
    double now = wallClockMs();
    double after = double(std::time(nullptr)) * 1000.0;
    // time() reads the kernel's coarse clock, which can stand a tick apart
    // from the fine one, and drops the fraction: the fine reading can be a
    // second and a tick past it. Two seconds each way still pin the epoch
    // and the unit.
    EXPECT_GE(now, before - 2000.0);
    EXPECT_LT(now, after + 2000.0);
}

TEST(ProcessCpuSeconds, GrowsWhileTheProcessComputes) {
    double start = processCpuSeconds();
    EXPECT_GE(start, 0.0);
    uint64_t threadStart = hostkernel::threadCpuTimeMicros();
    volatile uint64_t sink = 0;
    // Computes until both clocks have moved (each ticks at its own
    // granularity), for at most ten seconds.
    const double deadline = wallClockMs() + 10000.0;
    while ((processCpuSeconds() <= start || hostkernel::threadCpuTimeMicros() <= threadStart) &&
           wallClockMs() < deadline)
        for (int i = 0; i < 100000; ++i) sink = sink + uint64_t(i);
    EXPECT_GT(processCpuSeconds(), start);
    EXPECT_GT(hostkernel::threadCpuTimeMicros(), threadStart);
}

class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) savedTz_ = tz;
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        hostcf::TimeZone::resetSystem();
    }
    void useZone(const char* tz) {
        setenv("TZ", tz, 1);
        hostcf::TimeZone::resetSystem();
    }

private:
    bool hadTz_ = false;
    std::string savedTz_;
};

TEST_F(TimeZoneTest, SummerAndWinterInAZoneWithDaylightSaving) {
    useZone("CET-1CEST,M3.5.0,M10.5.0/3"); // a rule, so no zone files are needed
    const double summer = 1719835200000.0; // 2024-07-01 12:00 UTC
    const double winter = 1705320000000.0; // 2024-01-15 12:00 UTC
    EXPECT_EQ(daylightOffsetMs(summer), 3600000.0);
    EXPECT_EQ(daylightOffsetMs(winter), 0.0);
    EXPECT_EQ(timeZoneOffsetMs(summer), 3600000.0); // the standard offset, in summer too
    EXPECT_EQ(timeZoneOffsetMs(winter), 3600000.0);
    // The change on 2024-03-31 at 01:00 UTC.
    EXPECT_EQ(daylightOffsetMs(1711846800000.0 - 1.0), 0.0);
    EXPECT_EQ(daylightOffsetMs(1711846800000.0), 3600000.0);
}

TEST_F(TimeZoneTest, ZonesWestOfUtcAndTimesThatCannotBeConverted) {
    useZone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(timeZoneOffsetMs(1719835200000.0), -18000000.0);
    EXPECT_EQ(daylightOffsetMs(1719835200000.0), 3600000.0);
    useZone("UTC0");
    EXPECT_EQ(timeZoneOffsetMs(1719835200000.0), 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300;
    for (double t : {nan, huge, -huge}) {
        EXPECT_EQ(daylightOffsetMs(t), 0.0);
        EXPECT_EQ(timeZoneOffsetMs(t), 0.0);
    }
}

} // namespace
} // namespace player
