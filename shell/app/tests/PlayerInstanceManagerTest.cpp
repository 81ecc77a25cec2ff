// The life-cycle listener of the shell's players: what each notification
// does to a real core player (offscreen throttling unless a sound plays,
// pauses in the background and by force, the resume rules), that repeated
// or unmatched notifications change nothing, and the trace lines naming the
// content's file or "Unknown".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/core/StreamDecoderRefresh.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/PlayerTrace.h"
#include "shell/player/PlayerInstanceManager.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace ctshell {
namespace {

using player::CorePlayer;
using Lines = std::vector<std::string>;

Lines* gLines = nullptr;
void collectLines(int32_t category, const char* text) {
    if (category == player::kTraceLifeEvents && gLines && std::string(text).rfind("Player ", 0) == 0)
        gLines->push_back(text);
}

class PlayerInstanceManagerTest : public player::testing::CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        manager = std::make_unique<PlayerInstanceManager>(globals.get());
        player()->lifecycle().addEventListener(manager.get());
        gLines = &lines;
        player::setTraceSink(&collectLines);
        player::setTraceMask(player::traceMask() | (1u << player::kTraceLifeEvents));
    }
    void TearDown() override {
        player::setTraceSink(nullptr);
        gLines = nullptr;
        player()->lifecycle().removeEventListener(manager.get());
        CorePlayerTest::TearDown();
    }
    void loadRoot(const char* url) {
        qvfbuild::QvfBuilder builder;
        builder.setFrameRate(uint16_t(24 << 8));
        builder.addTag(1, std::vector<uint8_t>{});
        const std::vector<uint8_t> file = builder.build();
        player::testing::inCollector(gc, [&] {
            if (url) player()->rootPlayer()->setUrl(url);
            player()->rootPlayer()->pushData(file.data(), int32_t(file.size()), 0);
        });
    }
    using Event = player::PlayerLifecycle::PlatformEvent;
    void send(Event event) {
        player::testing::inCollector(gc, [&] { player()->lifecycle().handlePlatformEvent(event, nullptr); });
    }

    std::unique_ptr<PlayerInstanceManager> manager;
    Lines lines;
};

TEST_F(PlayerInstanceManagerTest, OffscreenThrottlesOnceAndOnscreenUndoesIt) {
    loadRoot("file:///c/game/tiles.qvf");
    // Back on screen when never off it: nothing.
    send(Event::kDidBecomeActive);
    EXPECT_FALSE(player()->lifecycle().isThrottled());
    send(Event::kWillResignActive);
    EXPECT_TRUE(player()->lifecycle().isOffscreen());
    EXPECT_TRUE(player()->lifecycle().isThrottled());
    EXPECT_FALSE(player()->lifecycle().isPaused());
    // A second time changes nothing and logs nothing.
    send(Event::kWillResignActive);
    send(Event::kDidBecomeActive);
    EXPECT_FALSE(player()->lifecycle().isOffscreen());
    EXPECT_FALSE(player()->lifecycle().isThrottled());
    EXPECT_EQ((Lines{"Player offscreen [tiles.qvf]\r\n", "Player back onscreen [tiles.qvf]\r\n"}), lines);
}

TEST_F(PlayerInstanceManagerTest, APlayingSoundKeepsAnOffscreenPlayerAtItsRate) {
    loadRoot(nullptr);
    player()->lifecycle().soundCountChanged(1);
    send(Event::kWillResignActive);
    EXPECT_TRUE(player()->lifecycle().isOffscreen());
    EXPECT_FALSE(player()->lifecycle().isThrottled());
    // The script's request to stay throttled wins over the sound.
    send(Event::kDidBecomeActive);
    send(Event::kThrottleRequest);
    send(Event::kWillResignActive);
    EXPECT_TRUE(player()->lifecycle().isThrottled());
    EXPECT_EQ("Player offscreen [Unknown]\r\n", lines.front());
}

TEST_F(PlayerInstanceManagerTest, BackgroundAndForcedPausesResumeOnlyWhenBothAreOver) {
    loadRoot("file:///c/a.qvf");
    send(Event::kBackgrounded);
    EXPECT_TRUE(player()->lifecycle().isInBackground());
    EXPECT_TRUE(player()->lifecycle().isPaused());
    send(Event::kForcedPause);
    send(Event::kForcedPause);
    send(Event::kForegrounded);
    // Still forced: paused.
    EXPECT_TRUE(player()->lifecycle().isPaused());
    send(Event::kForcedResume);
    EXPECT_FALSE(player()->lifecycle().isPaused());
    // Unmatched returns do nothing.
    send(Event::kForegrounded);
    send(Event::kForcedResume);
    Lines life;
    for (const std::string& line : lines)
        if (line.find("paused") == std::string::npos && line.find("resumed") == std::string::npos)
            life.push_back(line);
    EXPECT_EQ((Lines{"Player in background [a.qvf]\r\n", "Player forced to pause [a.qvf]\r\n",
                     "Player in foreground [a.qvf]\r\n", "Player forced to resume [a.qvf]\r\n"}),
              life);
}

TEST_F(PlayerInstanceManagerTest, AForcedPauseLeavesFullScreenFirstEachTime) {
    loadRoot("file:///c/a.qvf");
    std::unique_ptr<player::HeadlessView> shown;
    player::testing::inCollector(gc, [&] {
        shown = std::make_unique<player::HeadlessView>(player(), player::ViewSize{64, 48});
    });
    ASSERT_NE(shown->view(), nullptr);
    for (int round = 0; round < 2; round++) {
        player::testing::inCollector(gc, [&] { shown->client()->setFullScreen(true, true); });
        ASSERT_TRUE(shown->view()->isFullScreen());
        send(Event::kForcedPause);
        EXPECT_FALSE(shown->view()->isFullScreen()) << round;
        EXPECT_TRUE(player()->lifecycle().isForcedPause());
    }
    send(Event::kForcedResume);
    player::testing::inCollector(gc, [&] { shown.reset(); });
}

TEST_F(PlayerInstanceManagerTest, PauseRequestsPauseOnceAndTheCoreResumesThem) {
    loadRoot("file:///c/a.qvf");
    send(Event::kPause);
    send(Event::kPause);
    EXPECT_TRUE(player()->lifecycle().isPaused());
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "Player kEventPlayerPause event [a.qvf]\r\n"));
    // A resume request without data is the core's own, non-selective one.
    send(Event::kResume);
    EXPECT_FALSE(player()->lifecycle().isPaused());
    // The listener's form: resumes only when paused, not while in the
    // background.
    player::testing::inCollector(gc, [&] {
        player()->lifecycle().pause();
        player()->lifecycle().setInBackground(true);
        manager->resumeEvent(player());
        EXPECT_TRUE(player()->lifecycle().isPaused());
        player()->lifecycle().setInBackground(false);
        manager->resumeEvent(player());
        EXPECT_FALSE(player()->lifecycle().isPaused());
    });
}

// What the player's streams are told: hidden on going off screen, on a
// pause in the background and on a pause request; shown when the player is
// back on screen and when it resumes.
TEST_F(PlayerInstanceManagerTest, StreamsAreToldWhetherThePlayerIsInSight) {
    struct Stream : player::StreamDecoderRefresh {
        void refreshDecoder() override {}
        void setContentVisible(bool visible) override { told.push_back(visible); }
        std::vector<bool> told;
    } stream;
    loadRoot("file:///c/a.qvf");
    const std::shared_ptr<player::StreamDecoderList> streams = player()->lifecycle().streamDecoders();
    streams->add(&stream);
    send(Event::kWillResignActive);
    send(Event::kWillResignActive);
    send(Event::kDidBecomeActive);
    send(Event::kBackgrounded);
    send(Event::kForegrounded);
    send(Event::kPause);
    EXPECT_EQ((std::vector<bool>{false, true, false, true, false}), stream.told);
    streams->remove(&stream);
}

} // namespace
} // namespace ctshell
