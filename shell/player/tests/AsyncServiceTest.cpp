// Asynchronous service asked for from other threads: the delegate's pump
// while content plays, else one main-thread service per request with the
// hour's budget, none while a tick is in progress.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "shell/player/ServiceASyncOnMainThread.h"
#include "shell/support/ShellDelegate.h"

namespace ctshell {
namespace {

using hostfoundation::RunLoop;

struct CountingDelegate : ShellDelegate {
    std::atomic<int> pumps{0};
    void notifyASyncMessages() override { ++pumps; }
    bool isBackgroundTaskRunning() const override { return false; }
    void endBackgroundTask() override {}
};

struct Player : AsyncServiceHost {
    std::atomic<bool> playing{false};
    int32_t nesting = 0;
    std::vector<int32_t> budgets; // main thread only
    bool onMain = true;
    CountingDelegate shell;
    bool isPlaying() override { return playing; }
    int32_t tickNesting() override { return nesting; }
    void serviceAsyncMessages(int32_t budget) override {
        onMain = onMain && RunLoop::main().isMain();
        budgets.push_back(budget);
    }
    ShellDelegate* delegate() override { return &shell; }
};

TEST(AsyncServiceTest, FromOtherThreadsToTheMainLoop) {
    RunLoop::main().cancelAll();
    hostfoundation::HostClock::useVirtual();
    Player player;
    std::thread worker([&] {
        ServiceASyncOnMainThread::requestAsyncService(&player);
        ServiceASyncOnMainThread::requestAsyncService(&player);
    });
    worker.join();
    EXPECT_TRUE(player.budgets.empty()); // nothing runs before the main loop does
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(player.budgets, (std::vector<int32_t>{3600000, 3600000}));
    EXPECT_TRUE(player.onMain);

    // Inside a tick the hop does nothing.
    player.nesting = 1;
    std::thread([&] { ServiceASyncOnMainThread::requestAsyncService(&player); }).join();
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(player.budgets.size(), 2u);

    // While content plays, the delegate's pump is told instead.
    player.nesting = 0;
    player.playing = true;
    std::thread([&] { ServiceASyncOnMainThread::requestAsyncService(&player); }).join();
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(player.shell.pumps, 1);
    EXPECT_EQ(player.budgets.size(), 2u);
    EXPECT_EQ(ServiceASyncOnMainThread::initWithCorePlayer(nullptr), nullptr);
    ServiceASyncOnMainThread::requestAsyncService(nullptr);
    hostfoundation::HostClock::useReal();
}

} // namespace
} // namespace ctshell
