// Pause, resume and throttling of the player: the trace-log lines, the
// throttle events, the frame timer, the thread list, the video cap and the
// platform's life-cycle events.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/TSafeThread.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace player::testing {
namespace {

std::vector<std::string>* gLifeLines = nullptr;
void collectLifeLines(int32_t category, const char* text) {
    if (category == kTraceLifeEvents && gLifeLines && std::string(text).rfind("Player ", 0) == 0)
        gLifeLines->push_back(text);
}

// A headless player that records what it announces and asks of the
// platform.
class RecordingPlayer : public HeadlessPlayer {
public:
    using HeadlessPlayer::HeadlessPlayer;
    void throttleEvent(const char* state, double frameRate) override {
        log.push_back(std::string(state) + " " + std::to_string(int(frameRate)));
        HeadlessPlayer::throttleEvent(state, frameRate);
    }
    int32_t startPlatformTimer(int32_t interval, int32_t tolerance) override {
        log.push_back("timer " + std::to_string(interval) + " " + std::to_string(tolerance));
        return HeadlessPlayer::startPlatformTimer(interval, tolerance);
    }
    void setSoundsPaused(bool paused) override { log.push_back(paused ? "sounds paused" : "sounds resumed"); }
    std::vector<std::string> log;
};

class Listener : public PlayerLifecycle::EventListener {
public:
    void onBackgrounded(CorePlayer*) override { seen.push_back(5); }
    void onWillResignActive(CorePlayer*) override { seen.push_back(7); }
    void onDidBecomeActive(CorePlayer*) override { seen.push_back(8); }
    void onResume(CorePlayer*) override { seen.push_back(13); }
    std::vector<int> seen;
};

class CorePlayerPauseTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        platform = std::make_unique<HeadlessPlatform>(rec = new RecordingPlayer(globals.get(), gc));
        gLifeLines = &lines;
        setTraceSink(&collectLifeLines);
        setTraceMask(traceMask() | (1u << kTraceLifeEvents));
    }
    void TearDown() override {
        setTraceSink(nullptr);
        gLifeLines = nullptr;
        CorePlayerTest::TearDown();
    }
    // Root content of a frame rate, at a URL.
    void loadRoot(uint16_t rate, const char* url) {
        qvfbuild::QvfBuilder builder;
        builder.setFrameRate(uint16_t(rate << 8));
        builder.addTag(1, std::vector<uint8_t>{});
        const std::vector<uint8_t> file = builder.build();
        inCollector(gc, [&] {
            if (url) player()->rootPlayer()->setUrl(url);
            player()->rootPlayer()->pushData(file.data(), int32_t(file.size()), 0);
        });
    }

    RecordingPlayer* rec = nullptr;
    std::vector<std::string> lines;
};

TEST_F(CorePlayerPauseTest, PauseAndResumeLinesNameTheRootContent) {
    const struct {
        const char* url;
        const char* shown;
    } rows[] = {
        {nullptr, "Unknown"},
        {"http://games.example/levels/tiles.qvf", "tiles.qvf"},
        {"file:///content/", ""},
    };
    for (const auto& r : rows) {
        lines.clear();
        if (r.url) player()->rootPlayer()->setUrl(r.url);
        player()->lifecycle().pause();
        player()->lifecycle().resume();
        ASSERT_EQ(lines.size(), 2u) << (r.url ? r.url : "(none)");
        EXPECT_EQ(lines[0], std::string("Player paused [") + r.shown + "]\r\n");
        EXPECT_EQ(lines[1], std::string("Player resumed [") + r.shown + "]\r\n");
    }
}

TEST_F(CorePlayerPauseTest, ResumeOnlyWhenPausedAndTheTimerCountStaysAtZero) {
    loadRoot(30, "file:///c/movie.qvf");
    player()->lifecycle().resume();
    EXPECT_TRUE(rec->log.empty()) << "a running player does not resume";
    // Pausing without a started timer stops none.
    player()->lifecycle().pause();
    EXPECT_TRUE(player()->lifecycle().isPaused());
    EXPECT_EQ(player()->scriptClock().frameTimersRunning(), 0);
    player()->lifecycle().resume();
    EXPECT_FALSE(player()->lifecycle().isPaused());
    EXPECT_EQ(player()->scriptClock().frameTimersRunning(), 1) << "resume restarts the timer";
    EXPECT_EQ(rec->log,
              (std::vector<std::string>{"sounds paused", "timer 1 400", "sounds resumed", "resume 30"}));
    // Stopping twice never drops the count below 0.
    player()->lifecycle().setPlaying(true);
    player()->lifecycle().stopPlaying();
    player()->lifecycle().setPlaying(true);
    player()->lifecycle().stopPlaying();
    EXPECT_EQ(player()->scriptClock().frameTimersRunning(), 0);
    EXPECT_FALSE(player()->lifecycle().isPlaying());
}

TEST_F(CorePlayerPauseTest, StartTimerRaisesZeroToOneAndStartsOnce) {
    EXPECT_TRUE(player()->lifecycle().startTimer(0));
    EXPECT_EQ(player()->lifecycle().timerValue(), 1);
    EXPECT_TRUE(player()->lifecycle().startTimer(40));
    EXPECT_EQ(player()->lifecycle().timerValue(), 40);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"timer 1 400"})) << "a running timer is not started again";
    EXPECT_EQ(player()->scriptClock().frameTimersRunning(), 1);
    EXPECT_EQ(player()->lifecycle().frameStartTime(0), player()->lifecycle().frameStartTime(1));
}

TEST_F(CorePlayerPauseTest, ThrottlingRunsTheTimerAtFourFramesASecond) {
    loadRoot(24, nullptr);
    player()->lifecycle().startTimer(41);
    rec->log.clear();
    player()->lifecycle().throttle();
    player()->lifecycle().throttle();
    EXPECT_TRUE(player()->lifecycle().isThrottled());
    player()->lifecycle().unthrottle();
    player()->lifecycle().unthrottle();
    EXPECT_EQ(rec->log,
              (std::vector<std::string>{"throttle 4", "timer 250 400", "timer 41 400", "resume 24"}));
    EXPECT_EQ(player()->scriptClock().frameTimersRunning(), 1);
}

TEST_F(CorePlayerPauseTest, ThrottleRequestsAndSounds) {
    // Event 3 on screen only records the request.
    player()->lifecycle().handlePlatformEvent(PlayerLifecycle::PlatformEvent::kThrottleRequest, nullptr);
    EXPECT_TRUE(player()->lifecycle().throttleRequested());
    EXPECT_FALSE(player()->lifecycle().isThrottled());
    player()->lifecycle().handlePlatformEvent(PlayerLifecycle::PlatformEvent::kThrottleRelease, nullptr);
    EXPECT_FALSE(player()->lifecycle().throttleRequested());

    // Off screen, event 3 throttles; a starting sound unthrottles.
    player()->lifecycle().setOffscreen(true);
    EXPECT_TRUE(player()->lifecycle().isHidden());
    player()->lifecycle().handlePlatformEvent(PlayerLifecycle::PlatformEvent::kThrottleRequest, nullptr);
    EXPECT_TRUE(player()->lifecycle().isThrottled());
    player()->lifecycle().soundCountChanged(1);
    EXPECT_FALSE(player()->lifecycle().isThrottled());
    EXPECT_EQ(player()->lifecycle().soundCount(), 1);
    // The last sound stopping while hidden throttles again; stopping with
    // none counted stays at 0.
    player()->lifecycle().soundCountChanged(0);
    EXPECT_TRUE(player()->lifecycle().isThrottled());
    player()->lifecycle().soundCountChanged(0);
    EXPECT_EQ(player()->lifecycle().soundCount(), 0);

    player()->lifecycle().setOffscreen(false);
    player()->lifecycle().setInBackground(true);
    EXPECT_TRUE(player()->lifecycle().isInBackground());
    player()->lifecycle().setInBackground(false);
    player()->lifecycle().setForcedPause(true);
    EXPECT_TRUE(player()->lifecycle().isForcedPause());
    player()->lifecycle().setForcedPause(false);
    EXPECT_FALSE(player()->lifecycle().isHidden());
}

TEST_F(CorePlayerPauseTest, VideoCapsFastContentAtTwentyFramesASecond) {
    const struct {
        uint16_t rate;
        int32_t cap;
    } rows[] = {{30, 20}, {21, 20}, {20, 0}, {15, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rate);
        // A fresh player for each root content.
        platform = std::make_unique<HeadlessPlatform>(rec = new RecordingPlayer(globals.get(), gc));
        loadRoot(r.rate, nullptr);
        player()->lifecycle().videoStarted(1);
        EXPECT_EQ(player()->lifecycle().frameRateCap(), r.cap);
        EXPECT_EQ(player()->lifecycle().videoCount(), 1);
        player()->lifecycle().videoStarted(0);
        player()->lifecycle().videoStarted(0);
        EXPECT_EQ(player()->lifecycle().frameRateCap(), 0);
        EXPECT_EQ(player()->lifecycle().videoCount(), 0);
    }
}

TEST_F(CorePlayerPauseTest, LifeCycleEventsReachTheListeners) {
    Listener a, b;
    player()->lifecycle().addEventListener(&a);
    player()->lifecycle().addEventListener(&b);
    player()->lifecycle().addEventListener(&a);
    for (int e : {2, 5, 7, 8, 13, 14})
        player()->lifecycle().handlePlatformEvent(PlayerLifecycle::PlatformEvent(e), &e);
    player()->lifecycle().removeEventListener(&b);
    player()->lifecycle().handlePlatformEvent(PlayerLifecycle::PlatformEvent::kWillResignActive, nullptr);
    EXPECT_EQ(a.seen, (std::vector<int>{5, 7, 8, 13, 7}));
    EXPECT_EQ(b.seen, (std::vector<int>{5, 7, 8, 13}));

    // 13 without data resumes a paused player, with its line.
    player()->lifecycle().pause();
    lines.clear();
    player()->lifecycle().handlePlatformEvent(PlayerLifecycle::PlatformEvent::kResume, nullptr);
    EXPECT_FALSE(player()->lifecycle().isPaused());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Player kEventPlayerResume event [Unknown] non selective \r\n");
    EXPECT_EQ(a.seen.size(), 5u) << "not forwarded";
}

TEST_F(CorePlayerPauseTest, WithAVmCoreThePauseAndTheTicksRequestsAreAnnounced) {
    loadRoot(30, nullptr);
    ASSERT_TRUE(enterPlayer(
        *player(), [&] { player()->adoptVmCore(new PlayerQvmCore(player(), gc, false, nullptr, nullptr)); }));
    player()->lifecycle().pause();
    player()->lifecycle().resume();
    // A request of the tick is announced once, whatever the ticks.
    FrameTickState& tick = player()->frameTick().state();
    tick.throttleRequest = 1;
    tick.throttleRate = 7.9;
    player()->frameTick().dispatchThrottle();
    player()->frameTick().dispatchThrottle();
    tick.throttleRequest = 2;
    player()->frameTick().dispatchThrottle();
    player()->frameTick().dispatchThrottle();
    std::vector<std::string> events;
    for (const std::string& l : rec->log)
        if (l.rfind("timer", 0) != 0 && l.rfind("sounds", 0) != 0) events.push_back(l);
    EXPECT_EQ(events, (std::vector<std::string>{"pause 0", "resume 30", "throttle 7", "resume 30"}));
}

TEST_F(CorePlayerPauseTest, AWatchdogParkedByThePauseStillStops) {
    player()->scriptClock().setScriptWatchdogIntervalMs(1);
    PlayerQvmCore* core = nullptr;
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        core = new PlayerQvmCore(player(), gc, false, nullptr, nullptr);
        player()->adoptVmCore(core);
    }));
    player()->lifecycle().pause();
    // Its next wait ends within a millisecond, and it parks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    core->stopWatchdog();
    EXPECT_FALSE(core->watchdogRunning());
    EXPECT_EQ(player()->scriptClock().threadList().count(), 0u);
}

TEST_F(CorePlayerPauseTest, TwoPausesAndOneResumeLeaveNoThreadSuspended) {
    TSafeThread thread(98);
    ASSERT_TRUE(thread.start(
        [](void* p) -> int32_t {
            auto* t = static_cast<TSafeThread*>(p);
            while (!t->isStopRequested()) {
                t->suspendPoint();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 0;
        },
        &thread, TSafeThread::kModeNormal, "Parked", &player()->scriptClock().threadList()));
    auto waitFor = [&](bool suspended) {
        for (int i = 0; i < 2000 && thread.isSuspended() != suspended; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return thread.isSuspended() == suspended;
    };
    player()->lifecycle().pause();
    player()->lifecycle().pause();
    EXPECT_TRUE(waitFor(true));
    player()->lifecycle().resume();
    EXPECT_TRUE(waitFor(false));
    EXPECT_EQ(thread.stop(2000), 1);
}

} // namespace
} // namespace player::testing
