// The stage video's view controller over the media player stand-in, without
// a plane: items attached and observed, the wait for the first picture, stops
// and the byte total. The statuses it reports through a plane are shown by
// the content case that plays through the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "shell/player/CTVideoView.h"
#include "shell/player/CTVideoViewController.h"

namespace ctshell {
namespace {

using hostfoundation::HostClock;
using hostfoundation::RunLoop;

std::string mediaUrl(const char* name) {
    return "file://" +
           (std::filesystem::path(NIMBRA_SOURCE_ROOT) / "shell/player/tests/media" / name).string();
}

class VideoViewControllerTest : public testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().cancelAll();
        HostClock::useVirtual();
        video = std::make_shared<CTVideoView>(hostuikit::Rect{{0, 0}, {10, 10}});
        controller = std::make_shared<CTVideoViewController>();
        controller->setVideoView(video);
    }
    void TearDown() override {
        controller.reset();
        RunLoop::main().cancelAll();
        HostClock::useReal();
    }
    // Runs the main loop until the controller has a player (the asset's
    // load has finished and its item is attached).
    hostav::PlayerItem* attached() {
        for (int i = 0; i < 100 && !controller->m_avplayer(); ++i) RunLoop::main().runOnce(0.001);
        return controller->m_avplayer() ? controller->m_avplayer()->currentItem() : nullptr;
    }

    std::shared_ptr<CTVideoView> video;
    std::shared_ptr<CTVideoViewController> controller;
};

TEST_F(VideoViewControllerTest, PlayStartsOnlyOnceTheLayerShowsTheFirstPicture) {
    controller->initAndPlayMovie(mediaUrl("clip.mp4"));
    hostav::PlayerItem* item = attached();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->observerCount(), 4u);
    // What the controller left when the item became ready (this observer
    // comes after the controller's).
    bool seen = false, timer = false, layerReady = true;
    float rate = -1;
    double pollIn = 0;
    item->addObserver(this, "status", [&] {
        seen = true;
        timer = controller->hasFirstFrameTimer();
        layerReady = video->playerLayer().isReadyForDisplay();
        rate = controller->m_avplayer()->rate();
        pollIn = RunLoop::main().nextFireDate().value_or(0) - HostClock::now();
    });
    for (int i = 0; i < 100 && !seen; ++i) RunLoop::main().runOnce(0.001);
    ASSERT_TRUE(seen);
    EXPECT_EQ(item->status(), hostav::PlayerItem::kStatusReadyToPlay);
    EXPECT_FALSE(layerReady);
    EXPECT_TRUE(timer);
    EXPECT_EQ(rate, 0.0f);
    // The poll does not spin the main loop: its next firing is milliseconds
    // away, not microseconds.
    EXPECT_GT(pollIn, 0.004);
    item->removeObserver(this, "status");
    RunLoop::main().runFor(0.05);
    EXPECT_TRUE(video->playerLayer().isReadyForDisplay());
    EXPECT_FALSE(controller->hasFirstFrameTimer());
    EXPECT_EQ(controller->m_avplayer()->rate(), 1.0f);
    EXPECT_EQ(controller->playState(), 1);
    // Started: it observes likely-to-keep-up as well.
    EXPECT_EQ(item->observerCount(), 5u);
    EXPECT_NEAR(controller->m_duration().seconds(), 1.0, 0.01);
    EXPECT_GT(controller->getTime(), 0.0f);
    EXPECT_GT(controller->getBytesTotal(), 0);
}

TEST_F(VideoViewControllerTest, AnItemWithoutVideoStartsOnItsReadyStatus) {
    controller->initAndPlayMovie(mediaUrl("tone.m4a"));
    hostav::PlayerItem* item = attached();
    ASSERT_NE(item, nullptr);
    for (int i = 0; i < 100 && item->status() == hostav::PlayerItem::kStatusUnknown; ++i)
        RunLoop::main().runOnce(0.001);
    EXPECT_FALSE(controller->hasFirstFrameTimer());
    EXPECT_EQ(controller->m_avplayer()->rate(), 1.0f);
    EXPECT_FALSE(video->playerLayer().isReadyForDisplay());
}

TEST_F(VideoViewControllerTest, OnlyTheFirstItemToArriveIsAttached) {
    // Two loads finishing out of order: the later one finds an item
    // attached and is dropped.
    auto second = hostav::PlayerItem::withURL(mediaUrl("tone.m4a"));
    auto first = hostav::PlayerItem::withURL(mediaUrl("clip.mp4"));
    controller->initializePlayer(second);
    controller->initializePlayer(first);
    EXPECT_EQ(controller->m_avplayer()->currentItem(), second.get());
    EXPECT_EQ(second->observerCount(), 4u);
    EXPECT_EQ(first->observerCount(), 0u);
    EXPECT_EQ(video->player(), controller->m_avplayer());
    EXPECT_EQ(video->playerLayer().videoGravity(), hostav::PlayerLayer::kGravityResize);
}

TEST_F(VideoViewControllerTest, ANewMovieStopsTheCurrentItemAndLetsGoOfItsObservers) {
    controller->initAndPlayMovie(mediaUrl("clip.mp4"));
    hostav::PlayerItem* item = attached();
    ASSERT_NE(item, nullptr);
    RunLoop::main().runFor(0.05);
    ASSERT_EQ(controller->m_avplayer()->rate(), 1.0f);
    std::shared_ptr<hostav::Player> old = controller->m_avplayer();
    controller->initAndPlayMovie(mediaUrl("tone.m4a"));
    EXPECT_EQ(item->observerCount(), 0u);
    EXPECT_EQ(old->rate(), 0.0f);
    EXPECT_FALSE(controller->haveItem());
    EXPECT_EQ(controller->playState(), 0);
    EXPECT_EQ(controller->getTime(), 0.0f);
    RunLoop::main().runFor(0.05);
    ASSERT_NE(controller->m_avplayer(), old);
    EXPECT_EQ(controller->m_avplayer()->currentItem()->observerCount(), 5u);
    // Stopped twice over: nothing changes the second time.
    controller->stop();
    controller->stop();
    EXPECT_EQ(controller->m_avplayer()->currentItem()->observerCount(), 0u);
}

TEST_F(VideoViewControllerTest, SeeksStopShortOfTheEndAndPlayOnAfterIt) {
    EXPECT_FALSE(controller->seek(hostav::MediaTime::make(0, 1000)));
    controller->initAndPlayMovie(mediaUrl("clip.mp4"));
    ASSERT_NE(attached(), nullptr);
    RunLoop::main().runFor(1.5);
    EXPECT_EQ(controller->playState(), 0);
    EXPECT_EQ(controller->m_avplayer()->rate(), 0.0f);
    const int64_t end = int64_t(controller->m_duration().seconds() * 1000 + 0.5);
    EXPECT_FALSE(controller->seek(hostav::MediaTime::make(end, 1000)));
    EXPECT_TRUE(controller->seek(hostav::MediaTime::make(500, 1000)));
    EXPECT_EQ(controller->m_avplayer()->rate(), 1.0f);
    RunLoop::main().runFor(0.2);
    EXPECT_NEAR(controller->getTime(), 0.7, 0.02);
    // Paused, a seek keeps it paused.
    controller->pause(true);
    EXPECT_TRUE(controller->seek(hostav::MediaTime::make(100, 1000)));
    EXPECT_EQ(controller->m_avplayer()->rate(), 0.0f);
    EXPECT_NEAR(controller->getTime(), 0.1, 0.001);
}

TEST(VideoViewControllerBytes, TrackBytesAddUpPastTwoGibibytesAndHoldAtTheLargestValue) {
    struct Case {
        std::vector<int64_t> lengths;
        int64_t total;
    } cases[] = {
        {{}, 0},
        {{100, 200}, 300},
        {{1536LL << 20, 1536LL << 20}, CTVideoViewController::kMaxBytesTotal},
        {{CTVideoViewController::kMaxBytesTotal, 1}, CTVideoViewController::kMaxBytesTotal},
        {{CTVideoViewController::kMaxBytesTotal - 1, 1}, CTVideoViewController::kMaxBytesTotal},
        {{5LL << 32, 7}, CTVideoViewController::kMaxBytesTotal},
    };
    for (const Case& c : cases) {
        std::vector<hostav::AssetTrack> tracks;
        for (int64_t length : c.lengths) tracks.push_back({hostav::AssetTrack::kVideo, {}, length});
        EXPECT_EQ(CTVideoViewController::sumTrackBytes(tracks), c.total) << c.lengths.size();
    }
}

} // namespace
} // namespace ctshell
