// Scrolling the stage so a rectangle lies in the visible part: the shift's
// limits, the transform a translated stage ends with, the video view moved
// along, requests during an animation merged into one follow-up, and a
// stage web view that scrolled the stage itself.
#include <gtest/gtest.h>

#include <memory>

#include "host/foundation/RunLoop.h"
#include "host/uikit/View.h"
#include "shell/view/CTStageViewController.h"

namespace ctshell {
namespace {

using hostcg::AffineTransform;
using hostcg::Rect;

TEST(StageViewControllerTest, ScrollShift) {
    const Rect visible{{0, 0}, {320, 200}};
    // Centring 400..440 in 200 asks for 320; the view's 480 leave room for 280.
    EXPECT_EQ(CTStageViewController::scrollShift({{0, 400}, {100, 40}}, visible, 480), 280);
    EXPECT_EQ(CTStageViewController::scrollShift({{0, 250}, {100, 40}}, visible, 480), 170);
    EXPECT_EQ(CTStageViewController::scrollShift({{0, 10}, {100, 40}}, visible, 480), 0);
    EXPECT_EQ(CTStageViewController::scrollShift({{0, -60}, {100, 40}}, visible, 480), 0);
    // Taller than the visible part: centred, never negative.
    EXPECT_EQ(CTStageViewController::scrollShift({{0, 0}, {100, 300}}, visible, 480), 50);
}

class StageScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostfoundation::RunLoop::main().cancelAll();
        stage = std::make_shared<hostuikit::View>(Rect{{0, 0}, {320, 480}});
        controller.setView(stage);
        controller.setVideoView(&video);
    }
    void TearDown() override { hostfoundation::RunLoop::main().cancelAll(); }
    void finishAnimations() {
        for (int i = 0; i < 4; ++i) hostfoundation::RunLoop::main().runOnce(0);
    }
    std::shared_ptr<hostuikit::View> stage;
    hostuikit::View video;
    CTStageViewController controller;
    const Rect visible{{0, 0}, {320, 200}};
};

TEST_F(StageScrollTest, ARectBelowMovesTheStageUpAndBackAtRest) {
    controller.scrollRectIntoView({{0, 400}, {100, 40}}, visible);
    EXPECT_EQ(stage->transform(), AffineTransform::translation(0, -280));
    EXPECT_EQ(video.transform(), AffineTransform::translation(0, -280));
    EXPECT_TRUE(controller.isTextFieldTransforming());
    finishAnimations();
    EXPECT_FALSE(controller.isTextFieldTransforming());
    // Inside the visible part: the scrolled stage returns to offset 0.
    controller.scrollRectIntoView({{0, 10}, {100, 40}}, visible);
    EXPECT_EQ(stage->transform(), AffineTransform::identity());
    finishAnimations();
    EXPECT_EQ(controller.animationsStarted(), 2);
    // Already there: no animation.
    controller.scrollRectIntoView({{0, 10}, {100, 40}}, visible);
    EXPECT_EQ(controller.animationsStarted(), 2);
}

TEST_F(StageScrollTest, RequestsDuringAnAnimationMergeIntoOneFollowUp) {
    controller.scrollRectIntoView({{0, 400}, {100, 40}}, visible);
    controller.scrollRectIntoView({{0, 250}, {100, 40}}, visible);
    controller.scrollRectIntoView({{0, 260}, {100, 40}}, visible);
    EXPECT_EQ(controller.animationsStarted(), 1);
    // Computed from the transform in place (−280), so the offset is −s.
    EXPECT_EQ(controller.pendingTransform(), AffineTransform::translation(0, -180));
    finishAnimations();
    EXPECT_EQ(controller.animationsStarted(), 2);
    EXPECT_EQ(stage->transform(), AffineTransform::translation(0, -180));
}

TEST_F(StageScrollTest, AScaledStageKeepsItsScale) {
    stage->setTransform(AffineTransform::scale(2, 2));
    controller.scrollRectIntoView({{0, 400}, {100, 40}}, visible);
    const AffineTransform t = stage->transform();
    EXPECT_EQ(t.a, 2);
    EXPECT_EQ(t.d, 2);
    EXPECT_EQ(t.ty, -560);
}

TEST_F(StageScrollTest, AStageWebViewScrollHoldsRequests) {
    controller.setStageWebViewScrolled(true);
    controller.scrollRectIntoView({{0, 400}, {100, 40}}, visible);
    EXPECT_EQ(stage->transform(), AffineTransform::identity());
    EXPECT_EQ(controller.animationsStarted(), 0);
}

TEST_F(StageScrollTest, ADidStopAfterTheControllerWentDoesNothing) {
    auto gone = std::make_unique<CTStageViewController>();
    gone->setView(stage);
    gone->scrollRectIntoView({{0, 400}, {100, 40}}, visible);
    gone.reset();
    finishAnimations();
    EXPECT_EQ(stage->transform(), AffineTransform::translation(0, -280));
}

} // namespace
} // namespace ctshell
