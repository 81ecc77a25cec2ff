// The standalone view controller's rotation over a recording stage: should
// rotate by load state and API level ("orientationChanging" asked and
// cancellable at 23, not sent at 24, sent without a say at 25,
// "orientationChange" always), and a full-screen change asked for during a
// rotation applied after it. The controller's view: the player's content
// size, the movie-player view's place, the stage's colour around it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/foundation/NotificationCenter.h"
#include "shell/player/SensorManager.h"
#include "shell/view/CTStandaloneView.h"
#include "shell/view/CTStandaloneViewController.h"

namespace ctshell {
namespace {

struct RecordingStage : StandaloneStageHost {
    int32_t apiLevel() override { return level; }
    bool padDevice() override { return pad; }
    bool hasDefaultOrientation() override { return defaultOrientation; }
    bool dispatchOrientationChanging(int from, int to) override {
        log.push_back(std::string("changing ") + stageOrientationName(from) + ">" + stageOrientationName(to));
        return prevent;
    }
    void dispatchOrientationChange(int from, int to) override {
        log.push_back(std::string("change ") + stageOrientationName(from) + ">" + stageOrientationName(to));
    }
    void updateOrientation(int o) override { log.push_back("update " + std::to_string(o)); }
    bool hasPlayerView() override { return true; }
    void updateLayout(bool first) override { log.push_back(first ? "layout first" : "layout"); }
    void markStageDirty() override { log.push_back("dirty"); }
    void willReorient() override { log.push_back("will reorient"); }
    bool statusBarHidden() override { return hidden; }
    void setStatusBarHidden(bool h) override { hidden = h, log.push_back(h ? "bar hidden" : "bar shown"); }
    void updateFullScreenRect() override { log.push_back("full-screen rect"); }
    void notifyFullScreen(bool fs) override { log.push_back(fs ? "full screen" : "not full screen"); }
    hostcg::Rect viewBounds() override { return bounds; }
    hostcg::AffineTransform viewTransform() override { return {}; }
    hostcg::Rect statusBarFrame() override { return bar; }
    void setStatusBarOrientation(int o) override {
        log.push_back("bar " + std::to_string(o));
        bar = o == 3 || o == 4 ? hostcg::Rect{{300, 0}, {20, 480}} : hostcg::Rect{{0, 0}, {320, 20}};
    }
    double statusBarRotationDuration() override { return 0.3; }
    void animateRotation(const RotationContext& context, std::function<void()> didStop) override {
        log.push_back("animate " + std::to_string(context.rotationTime));
        stop = std::move(didStop);
    }
    void finalizeRotation(const RotationContext& context) override { bounds = context.newBounds; }

    int32_t level = 33;
    bool pad = false, defaultOrientation = false, prevent = false, hidden = false;
    hostcg::Rect bounds{{0, 0}, {320, 460}}, bar{{0, 0}, {320, 20}};
    std::function<void()> stop;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST(StandaloneViewControllerTest, ShouldRotateBeforeTheStageLoads) {
    RecordingStage stage;
    CTStandaloneViewController c(stage);
    EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(3));
    c.setAutoOrients(true);
    EXPECT_TRUE(c.shouldAutorotateToInterfaceOrientation(3));
    EXPECT_TRUE(c.shouldAutorotate());
    stage.defaultOrientation = true;
    c.setAutoOrients(false);
    c.setAspectRatio(2);
    EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(4));
    EXPECT_TRUE(c.shouldAutorotateToInterfaceOrientation(3));
    EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(1));
    stage.pad = true;
    EXPECT_TRUE(c.shouldAutorotateToInterfaceOrientation(4));
    c.setAspectRatio(1);
    EXPECT_TRUE(c.shouldAutorotateToInterfaceOrientation(2));
    EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(3));
    EXPECT_EQ(c.supportedInterfaceOrientations(), 6);
}

TEST(StandaloneViewControllerTest, ShouldRotateByApiLevel) {
    struct Case {
        int32_t level;
        bool prevent, answer;
        Log log;
    } cases[] = {
        {23, false, true, {"changing default>rotatedRight", "update 3"}},
        {23, true, false, {"changing default>rotatedRight"}},
        {24, true, true, {"update 3"}},
        {25, true, true, {"update 3"}},
    };
    for (const Case& k : cases) {
        RecordingStage stage;
        stage.level = k.level;
        stage.prevent = k.prevent;
        CTStandaloneViewController c(stage);
        c.setStageLoaded(true);
        c.setAutoOrients(true);
        EXPECT_EQ(c.shouldAutorotateToInterfaceOrientation(3), k.answer) << k.level;
        EXPECT_EQ(stage.log, k.log) << k.level;
    }
    // A portrait application never turns to a landscape from level 21 on;
    // without auto-orientation only the current orientation is accepted.
    RecordingStage stage;
    CTStandaloneViewController c(stage);
    c.setStageLoaded(true);
    c.setAutoOrients(true);
    c.setAspectRatio(1);
    EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(4));
    c.setAutoOrients(false);
    EXPECT_TRUE(c.shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(2));
}

TEST(StandaloneViewControllerTest, PlatformRotationSendsTheEventsByApiLevel) {
    // The accelerometer hears each finished rotation.
    int rotations = 0;
    hostfoundation::NotificationCenter& center = hostfoundation::NotificationCenter::defaultCenter();
    const auto observer = center.addObserver(SensorManager::kViewDidRotateNotification, nullptr,
                                             [&](const hostfoundation::Notification&) { rotations++; });
    for (int32_t level : {24, 25}) {
        RecordingStage stage;
        stage.level = level;
        CTStandaloneViewController c(stage);
        c.setStageLoaded(true);
        c.setAutoOrients(true);
        c.willRotateToInterfaceOrientation(3);
        EXPECT_TRUE(c.isReorienting());
        EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(4));
        c.willAnimateRotationToInterfaceOrientation();
        c.didRotateFromInterfaceOrientation(1);
        EXPECT_EQ(c.orientation(), 3);
        EXPECT_FALSE(c.isReorienting());
        Log want = {"will reorient", "layout", "dirty", "update 3", "change default>rotatedRight"};
        if (level >= 25) want.insert(want.begin(), "changing default>rotatedRight");
        EXPECT_EQ(stage.log, want) << level;
    }
    center.removeObserver(observer);
    EXPECT_EQ(rotations, 2);
}

TEST(StandaloneViewControllerTest, FullScreenDuringARotationIsAppliedAfterIt) {
    RecordingStage stage;
    CTStandaloneViewController c(stage);
    c.setStageLoaded(true);
    c.willRotateToInterfaceOrientation(3);
    c.setFullScreen(true);
    EXPECT_FALSE(stage.hidden);
    c.didRotateFromInterfaceOrientation(1);
    EXPECT_TRUE(stage.hidden);
    EXPECT_EQ(Log(stage.log.end() - 3, stage.log.end()),
              (Log{"bar hidden", "full-screen rect", "full screen"}));
    stage.log.clear();
    c.setFullScreen(true);
    EXPECT_TRUE(stage.log.empty());
}

TEST(StandaloneViewControllerTest, AContentRotationSwapsTheStageAndTellsTheContent) {
    RecordingStage stage;
    CTStandaloneViewController c(stage);
    // Before the stage shows: only pending.
    c.setOrientation(3);
    EXPECT_EQ(c.pendingOrientation(), 3);
    EXPECT_TRUE(stage.log.empty());
    c.setStageLoaded(true);
    c.setAutoOrients(true);
    c.setOrientation(3);
    EXPECT_TRUE(c.isReorienting());
    ASSERT_NE(c.context(), nullptr);
    EXPECT_EQ(c.context()->rotationDelta, 90);
    EXPECT_DOUBLE_EQ(stage.bounds.size.width, 480);
    EXPECT_DOUBLE_EQ(stage.bounds.size.height, 300);
    // Asked during the rotation: recorded, applied at its end.
    c.setOrientation(4);
    c.setFullScreen(true);
    EXPECT_FALSE(stage.hidden);
    EXPECT_EQ(c.pendingOrientation(), 4);
    ASSERT_TRUE(stage.stop);
    stage.stop();
    EXPECT_EQ(c.orientation(), 3);
    EXPECT_FALSE(c.isReorienting());
    EXPECT_TRUE(stage.hidden);
    EXPECT_EQ(Log(stage.log.begin(), stage.log.begin() + 7),
              (Log{"bar 3", "will reorient", "animate 0.300000", "layout", "dirty", "update 3",
                   "change default>rotatedRight"}));
    // The end of a rotation the controller went before does nothing.
    std::function<void()> late;
    {
        CTStandaloneViewController gone(stage);
        gone.setStageLoaded(true);
        gone.setOrientation(2);
        late = stage.stop;
    }
    const size_t logged = stage.log.size();
    late();
    EXPECT_EQ(stage.log.size(), logged);
}

TEST(StandaloneViewControllerTest, ARotationBeforeTheStageShowsRetriesItsLoad) {
    RecordingStage stage;
    CTStandaloneViewController c(stage);
    c.setStageLoadCodeReady(true);
    c.willRotateToInterfaceOrientation(3);
    c.didRotateFromInterfaceOrientation(1);
    EXPECT_EQ(c.stageLoadRetries(), 1);
    // Told of the turn (level 33), but no layout and no "orientationChange".
    EXPECT_EQ(stage.log, Log{"changing default>rotatedRight"});
}

// What the standalone view asks of its player.
struct RecordingPlayerSide : StandaloneViewHost {
    void setContentSize(int32_t w, int32_t h, int32_t mode) override {
        log.push_back("size " + std::to_string(w) + "x" + std::to_string(h) + " mode " +
                      std::to_string(mode));
    }
    void recomputeStageSize(int32_t mode) override { log.push_back("stage size " + std::to_string(mode)); }
    void markStageDirty() override { log.push_back("dirty"); }
    std::optional<uint32_t> stageBackgroundColor() override { return colour; }
    bool hasFullScreenSourceRect() override { return false; }
    bool padDevice() override { return false; }
    hostcg::Size screenSize() override { return {320, 480}; }
    std::optional<uint32_t> colour;
    Log log;
};

TEST(StandaloneViewTest, LayoutGivesThePlayerWholePointsAndRepaintsDuringARotation) {
    RecordingStage stage;
    RecordingPlayerSide side;
    CTStandaloneViewController c(stage);
    CTStandaloneView view({{0, 0}, {320, 480}}, &c, side, nullptr);
    EXPECT_TRUE(view.canBecomeFirstResponder());
    EXPECT_EQ(CTStandaloneView::kInitialBackground, view.backgroundColor());
    view.setBounds({{0, 0}, {320.7, 480.9}});
    // Announced, not shown yet: the stage's first layout.
    c.setStageLoadCodeReady(true);
    view.updateLayout();
    c.setStageLoaded(true);
    c.setAutoOrients(true);
    c.willRotateToInterfaceOrientation(3);
    view.updateLayout();
    EXPECT_EQ((Log{"size 320x480 mode 2", "stage size 2", "size 320x480 mode 2", "stage size 1",
                   "size 320x480 mode 2", "stage size 2", "dirty"}),
              side.log);
}

TEST(StandaloneViewTest, TheMoviePlayerViewKeepsToTheBottomOfTheBounds) {
    RecordingStage stage;
    RecordingPlayerSide side;
    CTStandaloneViewController c(stage);
    auto stageView = std::make_shared<CTStageView>(hostcg::Rect{{0, 0}, {320, 480}}, nullptr);
    CTStandaloneView view({{0, 0}, {320, 480}}, &c, side, stageView);
    EXPECT_FALSE(view.touchMayHover(hostuikit::Touch{}));
    EXPECT_EQ(stageView.get(), view.stageView());
    EXPECT_EQ(stageView.get(), view.stageViewController().view());
    // The stage view alone: no movie player.
    EXPECT_EQ(nullptr, view.findNativeMoviePlayerTopLevelView());
    auto movie = std::make_shared<hostuikit::View>();
    view.addSubview(movie);
    ASSERT_EQ(movie.get(), view.findNativeMoviePlayerTopLevelView());
    view.setBounds({{0, 0}, {480, 300}});
    EXPECT_EQ((hostcg::Rect{{0, -20}, {480, 320}}), movie->frame());
    view.setBounds({{0, 0}, {320, 460}});
    EXPECT_EQ((hostcg::Rect{{0, -20}, {320, 480}}), movie->frame());
}

TEST(StandaloneViewTest, TheStageColourPaintsTheViewAndItsSuperview) {
    RecordingStage stage;
    RecordingPlayerSide side;
    CTStandaloneViewController c(stage);
    hostuikit::View window;
    auto view = std::make_shared<CTStandaloneView>(hostcg::Rect{{0, 0}, {320, 480}}, &c, side, nullptr);
    window.addSubview(view);
    // No display list yet: nothing changes.
    view->syncBackgroundColor();
    EXPECT_EQ(CTStandaloneView::kInitialBackground, view->backgroundColor());
    side.colour = 0x80FF0000u;
    view->willReorient();
    const hostuikit::Color want{1, 0, 0, 128 / 255.0};
    EXPECT_EQ(want, view->backgroundColor());
    EXPECT_EQ(want, window.backgroundColor());
    // The top bits shift as unsigned: an opaque white.
    side.colour = 0xFFFFFFFFu;
    view->syncBackgroundColor();
    EXPECT_EQ((hostuikit::Color{1, 1, 1, 1}), view->backgroundColor());
}

} // namespace
} // namespace ctshell
