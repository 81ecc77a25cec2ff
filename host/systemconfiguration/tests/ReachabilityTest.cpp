// Reachability references: the callback on the run loop they were
// scheduled on for a triggered change, none once unscheduled, and the
// address watcher's thread running only while a reference is scheduled.
#include <gtest/gtest.h>

#include <netinet/in.h>

#include "host/foundation/RunLoop.h"
#include "host/systemconfiguration/Reachability.h"

namespace hostsc {
namespace {

struct Seen {
    int calls = 0;
    Reachability* reference = nullptr;
};

void record(Reachability* reference, ReachabilityFlags, void* info) {
    auto* seen = static_cast<Seen*>(info);
    ++seen->calls;
    seen->reference = reference;
}

TEST(ReachabilityTest, ATriggeredChangeCallsBackOnTheScheduledRunLoop) {
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    EXPECT_EQ(Reachability::createWithAddress(nullptr, 0), nullptr);
    auto reference = Reachability::createWithAddress(reinterpret_cast<sockaddr*>(&zero), sizeof zero);
    ASSERT_TRUE(reference);
    Seen seen;
    ReachabilityContext context;
    context.info = &seen;
    ReachabilityContext unsupported = context;
    unsupported.version = 1;
    EXPECT_FALSE(reference->setCallback(record, &unsupported));
    ASSERT_TRUE(reference->setCallback(record, &context));

    hostfoundation::RunLoop& loop = hostfoundation::RunLoop::current();
    Reachability::triggerChangeForTesting(); // not scheduled: nothing
    loop.runFor(0.01);
    EXPECT_EQ(seen.calls, 0);

    ASSERT_TRUE(reference->scheduleWithRunLoop(loop));
    EXPECT_FALSE(reference->scheduleWithRunLoop(loop));
    EXPECT_TRUE(Reachability::isMonitoringAddresses());
    Reachability::triggerChangeForTesting();
    EXPECT_EQ(seen.calls, 0); // on a later pass of the loop, not inside the trigger
    loop.runFor(0.01);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.reference, reference.get());

    ASSERT_TRUE(reference->unscheduleFromRunLoop(loop));
    EXPECT_FALSE(Reachability::isMonitoringAddresses());
    Reachability::triggerChangeForTesting();
    loop.runFor(0.01);
    EXPECT_EQ(seen.calls, 1);
}

TEST(ReachabilityTest, WithMonitoringOffNoWatcherRuns) {
    Reachability::setAddressMonitoring(false);
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    auto reference = Reachability::createWithAddress(reinterpret_cast<sockaddr*>(&zero), sizeof zero);
    ASSERT_TRUE(reference->scheduleWithRunLoop(hostfoundation::RunLoop::current()));
    EXPECT_FALSE(Reachability::isMonitoringAddresses());
    Reachability::setAddressMonitoring(true);
    EXPECT_TRUE(Reachability::isMonitoringAddresses());
    reference.reset(); // the destructor unschedules it
    EXPECT_FALSE(Reachability::isMonitoringAddresses());
}

} // namespace
} // namespace hostsc
