// The view client of the stage view: the aspect ratio and orientations it
// asks of the stage view's controller by API level, the names of interface
// and device orientations, the first render claimed once, the content
// bounds, password masking, and the software display context it makes,
// whose frames reach the presentation surface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/uikit/PresentationSurface.h"
#include "host/uikit/Screen.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "shell/player/CTPlayer.h"
#include "shell/view/CGDisplayContext.h"
#include "shell/view/CTStageView.h"
#include "shell/view/CTViewClient.h"

namespace ctshell {
namespace {

// The stage view's controller: records what the client asks of it.
struct RecordingController : CTResponder {
    std::vector<std::string> calls;
    int pending = 0;
    int current = 1;
    bool fullScreen = false;
    int orientation() const override { return current; }
    int pendingOrientation() const override { return pending; }
    void setOrientation(int orientation) override {
        calls.push_back("orientation " + std::to_string(orientation));
    }
    void setAspectRatio(int ratio) override { calls.push_back("aspect " + std::to_string(ratio)); }
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override { calls.push_back(on ? "full screen" : "not full screen"); }
};

class ViewClientTest : public ::testing::Test {
protected:
    ViewClientTest() : stage({{0, 0}, {320, 480}}, nullptr) {
        stage._stopAnimation();
        stage.setNextResponder(&controller);
    }
    RecordingController controller;
    CTStageView stage;
};

TEST_F(ViewClientTest, AspectRatioAndOrientationByApiLevel) {
    // The descriptor wants neither aspect: "any", and no orientation.
    CTViewClient client(nullptr, &stage);
    EXPECT_EQ((std::vector<std::string>{"aspect 3"}), controller.calls);

    ASSERT_NE(nullptr, stage._player());
    struct Case {
        int level;
        const char* aspect;
        int pending;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {20, "portrait", 2, {"aspect 1", "orientation 1"}},
        {21, "portrait", 2, {"aspect 1"}},
        {21, "portrait", 3, {"aspect 1", "orientation 1"}},
        {20, "landscape", 4, {"aspect 2", "orientation 3"}},
        {21, "landscape", 4, {"aspect 2"}},
        {21, "landscape", 1, {"aspect 2", "orientation 3"}},
        {21, "any", 1, {"aspect 3"}},
        {21, "square", 1, {"aspect 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aspect << " at level " << c.level << ", pending " << c.pending);
        stage.player()->application().setApiLevel(c.level);
        controller.pending = c.pending;
        controller.calls.clear();
        client.setAspectRatio(c.aspect);
        EXPECT_EQ(c.calls, controller.calls);
    }
}

TEST_F(ViewClientTest, OrientationNames) {
    CTViewClient client(nullptr, &stage);
    const struct {
        int orientation;
        const char* interfaceName;
        const char* deviceName;
    } cases[] = {{0, "unknown", "unknown"},          {1, "default", "default"},
                 {2, "upsideDown", "upsideDown"},    {3, "rotatedRight", "rotatedLeft"},
                 {4, "rotatedLeft", "rotatedRight"}, {5, "default", "default"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        controller.current = c.orientation;
        EXPECT_STREQ(c.interfaceName, client.orientation());
        hostuikit::Device::current().setOrientation(hostuikit::DeviceOrientation(c.orientation));
        EXPECT_STREQ(c.deviceName, client.deviceOrientation());
    }
    hostuikit::Device::current().setOrientation(hostuikit::DeviceOrientation::LandscapeLeft);

    const struct {
        const char* name;
        int orientation;
    } names[] = {{"default", 1}, {"rotatedLeft", 4}, {"rotatedRight", 3}, {"upsideDown", 2}, {"sideways", 0}};
    for (const auto& n : names) {
        controller.calls.clear();
        client.setOrientation(n.name);
        EXPECT_EQ((std::vector<std::string>{"orientation " + std::to_string(n.orientation)}),
                  controller.calls)
            << n.name;
    }
    ASSERT_NE(nullptr, client.supportedOrientations());
    EXPECT_EQ((std::vector<std::string>{"default", "rotatedLeft", "rotatedRight", "upsideDown"}),
              *client.supportedOrientations());
}

TEST_F(ViewClientTest, FirstRenderBoundsAndMasking) {
    CTViewClient client(nullptr, &stage);
    EXPECT_EQ(1, client.claimFirstRender());
    EXPECT_EQ(0, client.claimFirstRender());
    EXPECT_FALSE(client.needsFirstDisplay());

    stage.setContentSize({160, 240});
    EXPECT_EQ((player::SRECT{0, 160, 0, 240}), client.contentBoundsInPixels());
    // A source rectangle counts only in full screen.
    stage.setFullScreenSourceRect(player::SRECT{0, 640, 0, 480});
    EXPECT_EQ((player::SRECT{0, 160, 0, 240}), client.contentBoundsInPixels());
    controller.fullScreen = true;
    EXPECT_EQ((player::SRECT{0, 640, 0, 480}), client.contentBoundsInPixels());
    player::SRECT view;
    client.getViewBounds(view);
    EXPECT_EQ((player::SRECT{0, 640, 0, 480}), view);

    // Asking for the state the stage view is in tells it nothing.
    controller.calls.clear();
    client.setFullScreen(true, false);
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_FALSE(client.isFullScreenInteractive());
    client.setFullScreen(false, true);
    EXPECT_EQ((std::vector<std::string>{"not full screen"}), controller.calls);

    std::u16string password = u"secret";
    client.maskPasswordCharacters(password.data(), 4);
    EXPECT_EQ(u"\u25CF\u25CF\u25CF\u25CFet", password);
    EXPECT_FALSE(client.activateSoftKeyboard(true));
    EXPECT_FALSE(client.isKeyboardActive());
    // The device has no input method: the legacy IME object reads it as
    // off, though the base client's enabled byte is set.
    EXPECT_FALSE(client.getImeEnabled());
    EXPECT_TRUE(client.isImeUnavailable());
}

TEST_F(ViewClientTest, SoftwareContextPresentsOnTheSurface) {
    hostuikit::MemorySurface surface;
    CTViewClient client(nullptr, &stage, &surface);
    // Without a player there is nothing to paint for.
    EXPECT_EQ(nullptr, client.createDisplayContext(0, 0, {64, 48}, {64, 48}));
    ASSERT_NE(nullptr, stage._player());
    ASSERT_EQ(CTPlayer::kEngineSoftware, stage.player()->renderingEngine());
    EXPECT_FALSE(client.isGpuEngine());
    std::unique_ptr<player::ViewDisplayContext> made(client.createDisplayContext(0, 0, {64, 48}, {64, 48}));
    auto* context = dynamic_cast<CGDisplayContext*>(made.get());
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(made.get(), stage.displayContext());
    EXPECT_EQ(nullptr, client.createDisplayContext(0, 0, {0, 48}, {0, 48}));

    // Nothing painted, nothing shown; then the first frame, whole.
    EXPECT_FALSE(context->presentFrame());
    auto* back = static_cast<player::CpuBitmapSurface*>(context->pixelSurface());
    auto paintRows = [&](int from, int to, uint32_t colour) {
        for (int y = from; y < to; ++y)
            for (int x = 0; x < 64; ++x) reinterpret_cast<uint32_t*>(back->storageRow(y))[x] = colour;
    };
    paintRows(0, 48, 0xFF112233u);
    context->presentRect(0, 0, 64, 48);
    ASSERT_TRUE(context->presentFrame());
    ASSERT_EQ(64, surface.frame().width());
    ASSERT_EQ(48, surface.frame().height());
    EXPECT_EQ(0xFF112233u, surface.frame().pixel(5, 30));
    // Then the rows from the first painted rectangle's to the last one's
    // (10 to 30), even where more was painted.
    paintRows(10, 48, 0xFF336699u);
    context->presentRect(5, 10, 20, 5);
    context->presentRect(-10, 30, 1000, 1);
    ASSERT_TRUE(context->presentFrame());
    EXPECT_EQ(2u, context->framesPresented());
    EXPECT_EQ(0xFF336699u, surface.frame().pixel(60, 12));
    EXPECT_EQ(0xFF336699u, surface.frame().pixel(0, 30));
    EXPECT_EQ(0xFF112233u, surface.frame().pixel(5, 40));
    EXPECT_FALSE(context->presentFrame());
}

} // namespace
} // namespace ctshell
