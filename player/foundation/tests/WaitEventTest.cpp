#include "player/foundation/WaitEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FoundationTestSupport.h"

namespace player {
namespace {

TEST(WaitEvent, ASignalNobodyWaitsForIsConsumedByTheNextWait) {
    int owner = 0;
    WaitEvent event(&owner);
    EXPECT_EQ(event.owner(), &owner);
    event.signal();
    EXPECT_EQ(event.wait(0xFFFFFFFFu), 0);
    EXPECT_EQ(event.wait(0), 1); // consumed
    event.signal();
    event.reset();
    EXPECT_EQ(event.wait(0), 1);
}

TEST(WaitEvent, AnExpiredWaitLeavesALaterSignalPending) {
    WaitEvent event;
    EXPECT_EQ(event.wait(5), 1);
    event.signal();
    EXPECT_EQ(event.wait(0), 0);
}

TEST(WaitEvent, ASignalFromAnotherThreadWakesAWaiter) {
    WaitEvent event;
    std::atomic<int32_t> result{-1};
    std::thread waiter([&] { result = event.wait(0xFFFFFFFFu); });
    event.signal();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

} // namespace
} // namespace player
