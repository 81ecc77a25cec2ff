// The stage view: the layer sized and scaled to the content, view points in
// the player's pixels (full screen on a source rectangle, or left to a
// renderer that scales), the letterboxed frame of full-screen content, the
// display link and its fallback timers, and the player made on the first
// tick and attached to the view.
#include <gtest/gtest.h>

#include <cmath>

#include "host/coregraphics/BitmapContext.h"
#include "host/foundation/NotificationCenter.h"
#include "host/uikit/Application.h"
#include "host/uikit/Font.h"
#include "host/uikit/Screen.h"
#include "host/uikit/SoftKeyboard.h"
#include "host/uikit/TextInput.h"
#include "shell/player/CTPlayer.h"
#include "shell/view/CTStageView.h"
#include "shell/view/TextEditController.h"

namespace ctshell {
namespace {

using hostcg::Point;
using hostcg::Rect;
using hostcg::Size;

// The controller end of the responder chain: full screen or not.
struct FullScreenResponder : CTResponder {
    bool fullScreen = false;
    bool isFullScreen() const override { return fullScreen; }
};

class StageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostuikit::DeviceProfile profile;
        profile.width = 320;
        profile.height = 480;
        profile.systemVersion = "4.2";
        hostuikit::Screen::main().setProfile(profile);
        hostuikit::Application::shared().setStatusBarHidden(true);
    }
    void TearDown() override {
        hostuikit::Screen::main().setProfile(hostuikit::DeviceProfile());
        hostuikit::Application::shared().setStatusBarHidden(false);
    }
    FullScreenResponder responder;
};

TEST_F(StageViewTest, LayerIsSizedAndScaledToTheContent) {
    struct Case {
        Size bounds, content;
        bool autoScales;
        Point scale;
    };
    const Case cases[] = {
        {{320, 480}, {160, 240}, true, {2, 2}},
        {{320, 480}, {320, 240}, true, {1, 2}},
        // No content size yet: nothing to scale by.
        {{320, 480}, {0, 0}, true, {1, 1}},
        {{320, 480}, {0, 240}, true, {1, 2}},
        // The layer keeps its transform when the view does not scale.
        {{320, 480}, {160, 240}, false, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content.width << " x " << c.content.height << " in "
                                        << c.bounds.width << " x " << c.bounds.height);
        CTStageView view({{0, 0}, c.bounds}, nullptr);
        view.setAutoScalesContent(c.autoScales);
        view.setContentSize(c.content);
        const Point scale = view._scaleFactor();
        EXPECT_EQ(c.scale.x, scale.x);
        EXPECT_EQ(c.scale.y, scale.y);
        EXPECT_FALSE(std::isinf(scale.x) || std::isinf(scale.y));
        const hostquartzcore::Layer& layer = view.layer();
        EXPECT_EQ((hostquartzcore::Rect{{0, 0}, {c.content.width, c.content.height}}), layer.bounds());
        EXPECT_EQ((hostquartzcore::Point{c.bounds.width / 2, c.bounds.height / 2}), layer.position());
        EXPECT_EQ(c.autoScales ? hostquartzcore::Transform3D::scale(c.scale.x, c.scale.y, 1)
                               : hostquartzcore::Transform3D::identity(),
                  layer.transform());
        EXPECT_EQ((Rect{{0, 0}, c.bounds}), view.bounds());
    }
}

TEST_F(StageViewTest, FrameChangeSizesTheLayerAgain) {
    CTStageView view({{0, 0}, {320, 480}}, nullptr);
    view.setContentSize({160, 240});
    view.setFrame({{0, 0}, {480, 480}});
    EXPECT_EQ(3, view._scaleFactor().x);
    EXPECT_EQ(hostquartzcore::Transform3D::scale(3, 2, 1), view.layer().transform());
    EXPECT_EQ((hostquartzcore::Point{240, 240}), view.layer().position());
}

TEST_F(StageViewTest, ViewPointsInThePlayersPixels) {
    CTStageView view({{0, 0}, {320, 480}}, nullptr);
    view.setContentSize({160, 240});
    EXPECT_EQ((Point{50, 100}), view._scaledPoint({100, 200}));
    // Without a player nothing is full screen: pixels stay as they are.
    view.setNextResponder(&responder);
    responder.fullScreen = true;
    view.setFullScreenSourceRect(player::SRECT{0, 400, 0, 300});
    EXPECT_EQ((Point{80, 40}), view.convertPointToPlayerPoint({80, 40}));
}

TEST_F(StageViewTest, FullScreenSourceLetterboxes) {
    CTStageView view({{0, 0}, {320, 480}}, nullptr);
    view.setNextResponder(&responder);
    hostuikit::View root({{0, 0}, {10, 10}});
    view.setRootView(&root);
    // Not full screen: the application frame.
    view.setFullScreenSourceRect(player::SRECT{0, 400, 0, 300});
    EXPECT_EQ((Rect{{0, 0}, {320, 480}}), view.fullScreenRect());
    hostuikit::Application::shared().setStatusBarHidden(false);
    const double bar = hostuikit::Application::shared().statusBarFrame().size.height;
    EXPECT_EQ((Rect{{0, bar}, {320, 480 - bar}}), view.fullScreenRect());
    hostuikit::Application::shared().setStatusBarHidden(true);

    struct Case {
        player::SRECT source;
        Rect frame;
    };
    const Case cases[] = {
        // 400 x 300 on 320 x 480: height 240, 120 points down, width kept.
        {{0, 400, 0, 300}, {{0, 120}, {320, 240}}},
        // 100 x 300: width 160, 80 points in, height kept.
        {{0, 100, 0, 300}, {{80, 0}, {160, 480}}},
        // An empty source rectangle: the application frame.
        {player::SRECT{}, {{0, 0}, {320, 480}}},
    };
    responder.fullScreen = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source.xmax << " x " << c.source.ymax);
        view.setFullScreenSourceRect(c.source);
        EXPECT_EQ(c.frame, view.fullScreenRect());
        view.updateFullScreenRect();
        EXPECT_EQ(c.frame, root.frame());
    }
}

TEST_F(StageViewTest, AnimationUsesTheDisplayLinkOrATimer) {
    CTStageView view({{0, 0}, {320, 480}}, nullptr);
    // A new view draws from the display link at the normal rate.
    EXPECT_TRUE(view.usesDisplayLink());
    EXPECT_EQ(0, view.animationTimerInterval());
    // A slow start uses the 1/4 s timer; a second start keeps the first.
    view._restartAnimation(true);
    EXPECT_FALSE(view.usesDisplayLink());
    EXPECT_DOUBLE_EQ(CTStageView::kSlowAnimationInterval, view.animationTimerInterval());
    view._startAnimation(false);
    EXPECT_FALSE(view.usesDisplayLink());
    EXPECT_DOUBLE_EQ(CTStageView::kSlowAnimationInterval, view.animationTimerInterval());
    view._restartAnimation(false);
    EXPECT_TRUE(view.usesDisplayLink());
    view._stopAnimation();
    EXPECT_FALSE(view.usesDisplayLink());
    EXPECT_EQ(0, view.animationTimerInterval());

    // A system before display links: the 1/60 s timer.
    hostuikit::DeviceProfile old = hostuikit::Screen::main().profile();
    old.systemVersion = "3.0.1";
    hostuikit::Screen::main().setProfile(old);
    CTStageView older({{0, 0}, {320, 480}}, nullptr);
    EXPECT_FALSE(older.usesDisplayLink());
    EXPECT_DOUBLE_EQ(CTStageView::kAnimationInterval, older.animationTimerInterval());
    // "3.10" is later than "3.1" by number.
    old.systemVersion = "3.10";
    hostuikit::Screen::main().setProfile(old);
    CTStageView newer({{0, 0}, {320, 480}}, nullptr);
    EXPECT_TRUE(newer.usesDisplayLink());
}

TEST_F(StageViewTest, FirstTickMakesThePlayerAndAttachesTheView) {
    CTStageView view({{0, 0}, {320, 480}}, nullptr);
    view._stopAnimation();
    view.setNextResponder(&responder);
    EXPECT_EQ(nullptr, view.player());
    view._displayTimerDraw();
    CTPlayer* player = view.player();
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(static_cast<HostView*>(&view), player->hostView());
    EXPECT_STREQ("", player->getParameterString());
    view._displayTimerDraw();
    EXPECT_EQ(player, view.player());

    // Full screen on a 400 x 300 source: screen pixels shrink by 0.8,
    // unless the renderer scales the source itself.
    responder.fullScreen = true;
    view.setFullScreenSourceRect(player::SRECT{0, 400, 0, 300});
    EXPECT_EQ((Point{100, 50}), view.convertPointToPlayerPoint({80, 40}));
    view.setFullScreenScaleFactor(2);
    EXPECT_TRUE(view._usingGPUFullScreenScaling());
    EXPECT_EQ((Point{80, 40}), view.convertPointToPlayerPoint({80, 40}));

    view.unloadMovie();
    EXPECT_EQ(nullptr, view.player());
}

TEST_F(StageViewTest, DidLoadPostsItsNotification) {
    CTStageView view({{0, 0}, {320, 480}}, nullptr);
    view.setContentSize({160, 240});
    int posts = 0;
    auto& center = hostfoundation::NotificationCenter::defaultCenter();
    const auto id = center.addObserver(CTStageView::kDidLoadNotification, &view,
                                       [&](const hostfoundation::Notification&) { ++posts; });
    view.didLoad();
    center.removeObserver(id);
    EXPECT_EQ(1, posts);
    EXPECT_EQ(hostquartzcore::Transform3D::scale(2, 2, 1), view.layer().transform());
}

} // namespace
} // namespace ctshell

namespace ctshell {
namespace {

// The text controls over the stage drawn into its frame where their frames
// stand (points at the screen's scale 1 here), hidden ones and other views
// not; a secure control's text is never drawn, bullets are.
TEST_F(StageViewTest, NativeTextControlsAreDrawnOverTheStageWhereTheyStand) {
    CTStageView view(Rect{{0, 0}, {320, 480}}, nullptr);
    EXPECT_FALSE(view.hasNativeViews());
    auto plain = std::make_shared<hostuikit::View>(Rect{{0, 0}, {320, 480}});
    plain->setBackgroundColor({0, 0, 1, 1});
    view.addSubview(plain);
    auto field = std::make_shared<hostuikit::TextField>(Rect{{5, 10}, {50, 15}});
    field->setBackgroundColor({1, 0, 0, 1});
    view.addSubview(field);
    auto hidden = std::make_shared<hostuikit::TextView>(Rect{{100, 100}, {20, 20}});
    hidden->setBackgroundColor({0, 1, 0, 1});
    hidden->setHidden(true);
    view.addSubview(hidden);
    ASSERT_TRUE(view.hasNativeViews());
    hostcg::BitmapContext frame(320, 480);
    ASSERT_TRUE(view.drawNativeViews(frame));
    EXPECT_EQ(frame.pixel(5, 10), 0xFFFF0000u);
    EXPECT_EQ(frame.pixel(54, 24), 0xFFFF0000u);
    EXPECT_EQ(frame.pixel(55, 24), 0u);
    EXPECT_EQ(frame.pixel(4, 10), 0u);
    EXPECT_EQ(frame.pixel(110, 110), 0u);
    field->setHidden(true);
    EXPECT_FALSE(view.hasNativeViews());
}

TEST_F(StageViewTest, ASecureControlDrawsBulletsOnly) {
    std::vector<std::u16string> drawn;
    hostuikit::TextInput::setTextPainter([&](hostcg::BitmapContext&, const hostuikit::Font&, double,
                                             const std::u16string& text, double, double,
                                             uint32_t) { drawn.push_back(text); });
    auto font = hostuikit::Font::systemFontOfSize(12);
    ASSERT_NE(font, nullptr);
    hostuikit::TextField field(Rect{{0, 0}, {100, 20}});
    field.setFont(font);
    field.setTextUTF8("pass");
    field.setSecureTextEntry(true);
    hostcg::BitmapContext frame(100, 20);
    field.renderInContext(frame, {});
    field.setSecureTextEntry(false);
    field.renderInContext(frame, {});
    hostuikit::TextInput::setTextPainter({});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], u"\u2022\u2022\u2022\u2022");
    EXPECT_EQ(drawn[1], u"pass");
}

} // namespace
} // namespace ctshell

namespace ctshell {
namespace {

// The soft-keyboard editor's placement: the field's rectangle by API
// level, the editor's frame and margins by screen scale and alignment, the
// clear button's width rule, the full-screen factor taken whole, the
// scroll hand-back's rounding, and touches in the keyboard's area only
// while it is up.
TEST(TextEditControllerTest, EditorPlacementFollowsTheScreenScaleAndTheApiLevel) {
    using C = TextEditController;
    const player::SRECT stage{200, 2200, 400, 1000};
    EXPECT_EQ(C::fieldRect(stage, 7, 1, 1, false, 1, 1), (Rect{{200, 400}, {2000, 600}}));
    EXPECT_EQ(C::fieldRect(stage, 8, 1, 1, false, 1, 1), (Rect{{10, 20}, {100, 30}}));
    EXPECT_EQ(C::fieldRect(stage, 8, 2, 1, false, 1, 2), (Rect{{10, 10}, {100, 15}}));
    EXPECT_EQ(C::fieldRect(stage, 7, 1, 1, true, 1.5, 2), (Rect{{200, 400}, {2000, 600}}));
    EXPECT_EQ(C::wholeFactor(1.5), 1);
    EXPECT_EQ(C::wholeFactor(2.9), 2);

    struct Case {
        double scale;
        int alignment;
        double left, top, offset;
    };
    const Case cases[] = {
        {1, hostuikit::TextInput::kAlignLeft, 6, 7, 0},
        {2, hostuikit::TextInput::kAlignLeft, 7, 8, 0},
        {1, hostuikit::TextInput::kAlignCenter, 10, 7, 4},
        {2, hostuikit::TextInput::kAlignCenter, 4, 8, -3},
        {1, hostuikit::TextInput::kAlignRight, 14, 7, 8},
        {2, hostuikit::TextInput::kAlignRight, 2.5, 8, -4.5},
    };
    const Rect rect{{10, 20}, {100, 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(C::alignmentOffset(c.alignment, c.scale), c.offset);
        // The gutter (2, 2) of an unscaled field and no left margin.
        const C::EditorFrame many = C::editorFrame(rect, true, c.scale, {2, 2}, 0, c.alignment);
        EXPECT_EQ(many.frame, rect);
        EXPECT_DOUBLE_EQ(many.leftMargin, c.left) << c.scale << " " << c.alignment;
        EXPECT_DOUBLE_EQ(many.topMargin, c.top) << c.scale;
    }
    const C::EditorFrame one = C::editorFrame(rect, false, 1, {2, 2}, 0, 0);
    EXPECT_EQ(one.frame, (Rect{{12, 21}, {98, 29}}));
    EXPECT_EQ(one.clearButtonMode, 3);
    const C::EditorFrame twice = C::editorFrame(rect, false, 2, {2, 2}, 0, 0);
    EXPECT_DOUBLE_EQ(twice.frame.origin.y, 19.8);
    EXPECT_EQ(C::editorFrame({{0, 0}, {81, 20}}, false, 1, {2, 2}, 0, 0).clearButtonMode, 0);
    EXPECT_EQ(C::editorFrame({{0, 0}, {82, 20}}, false, 1, {2, 2}, 0, 0).clearButtonMode, 3);

    // (offset - 7) / whole line height, halves away from zero.
    EXPECT_EQ(C::firstVisibleLine(7 + 15, 10.9), 2);
    EXPECT_EQ(C::firstVisibleLine(7 + 14, 10), 1);
    EXPECT_EQ(C::firstVisibleLine(7 - 15, 10), -2);
    EXPECT_EQ(C::firstVisibleLine(100, 0.5), 0);
}

TEST_F(StageViewTest, TouchesAreInsideTheKeyboardAreaOnlyWhileItIsUp) {
    CTStageView view(Rect{{0, 0}, {320, 480}}, nullptr);
    TextEditController controller(&view, nullptr);
    EXPECT_FALSE(controller.isTouchPointInsideSoftKeyboardViewArea({10, 470}));
    hostuikit::SoftKeyboard::shared().show();
    EXPECT_TRUE(controller.isKeyboardActive());
    EXPECT_TRUE(controller.isTouchPointInsideSoftKeyboardViewArea({10, 264}));
    EXPECT_FALSE(controller.isTouchPointInsideSoftKeyboardViewArea({10, 263}));
    hostuikit::SoftKeyboard::shared().hide();
    EXPECT_FALSE(controller.isTouchPointInsideSoftKeyboardViewArea({10, 470}));
}

TEST_F(StageViewTest, TheTextViewNeverScrollsSideways) {
    CTStageView view(Rect{{0, 0}, {320, 480}}, nullptr);
    TextEditController controller(&view, nullptr);
    hostuikit::TextView& editor = controller.textInputView();
    // Any scroll (the user's, the caret's) keeps the left margin; only y
    // moves.
    editor.setContentOffset({5, 30});
    EXPECT_EQ(editor.contentOffset(), (hostcg::Point{0, 30}));
    editor.setContentOffset({-3, 12});
    EXPECT_EQ(editor.contentOffset(), (hostcg::Point{0, 12}));
}

} // namespace
} // namespace ctshell
