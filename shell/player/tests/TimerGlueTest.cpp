// The timer glue on the virtual clock over a recording player: the tick
// statistics, didLoad once, the 10 ms network timer, nothing after
// killTimers or from a stale network firing, refused entries, and the
// mixer's service when its audio queue failed to start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "shell/player/CTPlayerTimerGlue.h"
#include "shell/player/TimerGlueHost.h"
#include "shell/support/HostView.h"

namespace ctshell {
namespace {

using hostfoundation::HostClock;
using hostfoundation::RunLoop;

struct RecordingView : HostView {
    int loads = 0;
    hostcg::Size boundsSize() const override { return {}; }
    bool isFullScreen() const override { return false; }
    hostcg::Size contentSize() const override { return {}; }
    void setContentSize(hostcg::Size) override {}
    void didLoad() override { ++loads; }
};

struct RecordingPlayer : TimerGlueHost {
    std::vector<std::string> log;
    bool refuse = false;
    bool mixerFailed = false;
    bool loadSent = false;
    HostView* view = nullptr;
    bool enterPlayer(Work work) override {
        log.push_back("enter");
        if (refuse) return false;
        work.run(work.context);
        return true;
    }
    int32_t playerClockMillis() override { return int32_t(HostClock::nowNanos() / 1000000); }
    void doPlay() override { log.push_back("doPlay"); }
    HostView* hostView() override { return view; }
    bool didLoadSent() const override { return loadSent; }
    void setDidLoadSent() override { loadSent = true; }
    void serviceStreams() override { log.push_back("streams"); }
    bool mixerNeedsTimerService() override { return mixerFailed; }
    void serviceMixerTimer() override { log.push_back("mixer"); }
    int count(const std::string& entry) const { return int(std::count(log.begin(), log.end(), entry)); }
};

class TimerGlueTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().cancelAll();
        HostClock::useVirtual();
    }
    void TearDown() override {
        RunLoop::main().cancelAll();
        HostClock::useReal();
    }
    RecordingPlayer player;
    RecordingView view;
};

TEST_F(TimerGlueTest, FirstTickAddsNoIntervalAndDidLoadIsSentOnce) {
    _CTPlayerTimerGlue glue(&player);
    glue._doPlay(); // no host view yet
    EXPECT_EQ(glue.doPlayInvocations(), 0);
    EXPECT_EQ(player.log, (std::vector<std::string>{"enter", "doPlay", "streams"}));
    HostClock::advanceBy(0.016);
    player.view = &view;
    glue._doPlay();
    EXPECT_EQ(glue.doPlayInvocations(), 1);
    EXPECT_DOUBLE_EQ(glue.doPlayIntervalSum(), 16);
    EXPECT_EQ(view.loads, 1);
    HostClock::advanceBy(0.017);
    RecordingView later;
    player.view = &later;
    glue._doPlay();
    EXPECT_EQ(glue.doPlayInvocations(), 2);
    EXPECT_DOUBLE_EQ(glue.doPlayIntervalSum(), 33);
    EXPECT_EQ(later.loads, 0);
    EXPECT_EQ(player.count("mixer"), 0);
}

TEST_F(TimerGlueTest, RefusedEntriesAndKilledTimersDoNothing) {
    _CTPlayerTimerGlue glue(&player);
    player.refuse = true;
    glue._doPlay();
    HostClock::advanceBy(0.02);
    glue._doPlay();
    EXPECT_EQ(glue.doPlayInvocations(), 0);
    EXPECT_EQ(player.count("doPlay"), 0);
    player.refuse = false;
    glue._doPlay(); // the first tick that ran: still no interval
    EXPECT_EQ(glue.doPlayInvocations(), 0);

    ASSERT_TRUE(glue.startNetworkTimer());
    glue.killTimers();
    EXPECT_FALSE(glue.hasNetworkTimer());
    player.log.clear();
    glue._doPlay();
    glue._doNetwork();
    RunLoop::main().runFor(0.1);
    EXPECT_TRUE(player.log.empty()); // not even an entry
}

TEST_F(TimerGlueTest, NetworkTimerEveryTenMillisecondsAndStaleFirings) {
    _CTPlayerTimerGlue glue(&player);
    glue._doNetwork(); // no timer: a stale firing
    EXPECT_TRUE(player.log.empty());
    ASSERT_TRUE(glue.startNetworkTimer());
    RunLoop::main().runFor(0.1005);
    EXPECT_EQ(player.count("streams"), 10);
    EXPECT_EQ(player.count("doPlay"), 0);
    glue.stopNetworkTimer();
    glue._doNetwork();
    RunLoop::main().runFor(0.1);
    EXPECT_EQ(player.count("streams"), 10);
}

TEST_F(TimerGlueTest, MixerServiceWhenItsAudioQueueFailed) {
    _CTPlayerTimerGlue glue(&player);
    player.mixerFailed = true;
    glue._doPlay();
    EXPECT_EQ(player.log, (std::vector<std::string>{"enter", "doPlay", "streams", "mixer"}));
}

TEST_F(TimerGlueTest, PlayTimerTicksUntilStopped) {
    {
        _CTPlayerTimerGlue glue(&player);
        ASSERT_TRUE(glue.startPlayTimerWithMilliseconds(20));
        RunLoop::main().runFor(0.1005);
        EXPECT_EQ(player.count("doPlay"), 5);
        EXPECT_EQ(glue.doPlayInvocations(), 4);
        EXPECT_DOUBLE_EQ(glue.doPlayIntervalSum(), 80);
        ASSERT_TRUE(glue.startNetworkTimer());
    } // the glue's end stops both timers
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
}

} // namespace
} // namespace ctshell
