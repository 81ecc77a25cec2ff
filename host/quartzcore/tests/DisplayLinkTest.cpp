// Display links on the host clock: headless on the virtual clock they fire
// exactly rate × time, the system clocks read the same time, and the main
// loop never sleeps; frame intervals, pausing, invalidation, the refresh
// rate and externally driven refreshes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "host/corefoundation/HostCFTime.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/quartzcore/DisplayLink.h"
#include "host/quartzcore/HostMediaTime.h"

namespace hostquartzcore {
namespace {

using hostfoundation::HostClock;
using hostfoundation::RunLoop;

class DisplayLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().cancelAll();
        HostClock::useVirtual();
        start_ = HostClock::now();
    }
    void TearDown() override {
        RunLoop::main().cancelAll();
        DisplayLink::setRefreshRate(60);
        DisplayLink::setExternalRefresh(false);
        HostClock::useReal();
    }
    double start_ = 0;
};

TEST_F(DisplayLinkTest, TenSecondsAtSixtyHertzHeadless) {
    double wallStart = HostClock::systemNow();
    double cfStart = hostcf::absoluteTimeGetCurrent();
    uint64_t sleeps = RunLoop::main().sleepCount();

    std::vector<double> stamps;
    auto link = DisplayLink::create([&](DisplayLink& l) { stamps.push_back(l.timestamp()); });
    ASSERT_TRUE(link->addToRunLoop(RunLoop::main()));
    EXPECT_FALSE(link->addToRunLoop(RunLoop::main()));
    RunLoop::main().runFor(10.0);

    EXPECT_EQ(stamps.size(), 600u);
    EXPECT_NEAR(HostClock::systemNow() - wallStart, 10.0, 1e-5);
    EXPECT_NEAR(hostcf::absoluteTimeGetCurrent() - cfStart, 10.0, 1e-5);
    EXPECT_NEAR(currentMediaTime() - start_, 10.0, 1e-6);
    EXPECT_EQ(RunLoop::main().sleepCount(), sleeps);
    ASSERT_FALSE(stamps.empty());
    EXPECT_NEAR(stamps.front() - start_, 1.0 / 60, 1e-6);
    EXPECT_NEAR(stamps.back() - start_, 10.0, 1e-6);
    EXPECT_DOUBLE_EQ(DisplayLink::duration(), 1.0 / 60);
    link->invalidate();
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
}

TEST_F(DisplayLinkTest, FrameIntervalPauseRateAndInvalidation) {
    int calls = 0;
    std::shared_ptr<DisplayLink> link = DisplayLink::create([&](DisplayLink&) { ++calls; });
    link->setFrameInterval(2);
    link->addToRunLoop(RunLoop::main());
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(calls, 30);

    link->setPaused(true);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(calls, 30);
    link->setPaused(false);
    link->setFrameInterval(0); // taken as 1
    EXPECT_EQ(link->frameInterval(), 1);
    DisplayLink::setRefreshRate(30);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(calls, 60);

    // Invalidated from its own action: no further calls, and the loop lets
    // go of it.
    std::weak_ptr<DisplayLink> weak = link;
    int ownCalls = 0;
    auto self = DisplayLink::create([&](DisplayLink& l) {
        if (++ownCalls == 3) l.invalidate();
    });
    self->addToRunLoop(RunLoop::main());
    std::weak_ptr<DisplayLink> weakSelf = self;
    self.reset();
    link->invalidate();
    link.reset();
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(ownCalls, 3);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(weakSelf.expired());
}

TEST_F(DisplayLinkTest, ExternalRefreshesDriveTheLinksInstead) {
    std::vector<double> stamps;
    auto link = DisplayLink::create([&](DisplayLink& l) { stamps.push_back(l.timestamp()); });
    link->addToRunLoop(RunLoop::main());
    DisplayLink::setExternalRefresh(true);
    RunLoop::main().runFor(1.0);
    EXPECT_TRUE(stamps.empty());
    link->setFrameInterval(2);
    for (int i = 1; i <= 4; ++i) DisplayLink::refresh(i * 0.5);
    EXPECT_EQ(stamps, (std::vector<double>{1.0, 2.0}));
    DisplayLink::setExternalRefresh(false);
    DisplayLink::refresh(9); // ignored: the timer drives again
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(stamps.size(), 2u + 30u);
    link->invalidate();
}

} // namespace
} // namespace hostquartzcore
