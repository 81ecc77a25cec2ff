// The host clock: the virtual clock moves only when told, the frameworks'
// time calls follow it, and the monotonic reading never goes back across
// switches.
#include <gtest/gtest.h>

#include "host/foundation/HostClock.h"

namespace hostfoundation {
namespace {

TEST(HostClockTest, VirtualClockMovesOnlyWhenTold) {
    HostClock::useVirtual(0, 1.0e9);
    ASSERT_TRUE(HostClock::isVirtual());
    int64_t start = HostClock::nowNanos();
    double wall = HostClock::systemNow();
    EXPECT_NEAR(wall, 1.0e9, 1e-6);
    EXPECT_EQ(HostClock::nowNanos(), start);
    HostClock::advanceBy(2.5);
    EXPECT_EQ(HostClock::nowNanos(), start + 2500000000);
    EXPECT_NEAR(HostClock::systemNow(), 1.0e9 + 2.5, 1e-6);
    // Never backwards.
    HostClock::advanceToNanos(start);
    EXPECT_EQ(HostClock::nowNanos(), start + 2500000000);
    HostClock::useReal();
}

TEST(HostClockTest, MonotonicReadingGoesOnAcrossSwitches) {
    int64_t before = HostClock::nowNanos();
    HostClock::useVirtual();
    EXPECT_GE(HostClock::nowNanos(), before);
    // A virtual day ahead of the machine; back on the real clock the
    // reading goes on from there.
    HostClock::advanceBy(86400);
    int64_t ahead = HostClock::nowNanos();
    HostClock::useReal();
    EXPECT_FALSE(HostClock::isVirtual());
    EXPECT_GE(HostClock::nowNanos(), ahead);
    // A virtual start earlier than the current reading is raised to it.
    int64_t now = HostClock::nowNanos();
    HostClock::useVirtual(0, 0);
    EXPECT_GE(HostClock::nowNanos(), now);
    HostClock::useReal();
    // The real system clock is the machine's.
    EXPECT_NEAR(HostClock::systemNow(), HostClock::realSystemNow(), 5.0);
}

} // namespace
} // namespace hostfoundation
