// The screen list on a 320 × 480 point phone at scale 2: the bounds and the
// application frame in pixels with y upward, and the screens a rectangle
// meets.
#include "host/uikit/Application.h"
#include "shell/app/CTScreens.h"
#include "shell/support/tests/ShellFixture.h"

namespace ctshell {
namespace {

using ScreensTest = ShellTest;

std::vector<int32_t> edges(const int32_t (&r)[4]) {
    return {r[0], r[1], r[2], r[3]};
}

TEST_F(ScreensTest, MainScreenInPixelsWithTheStatusBarOutOfTheVisibleBounds) {
    setProfile({"iPhone", "iPhone3,1", 320, 480, 2});
    CTScreenRecord main = CTScreens::mainScreen(2);
    EXPECT_EQ(edges(main.bounds), (std::vector<int32_t>{0, 640, 0, 960}));
    EXPECT_EQ(edges(main.visibleBounds), (std::vector<int32_t>{0, 640, 0, 920}));
    EXPECT_EQ(main.colorDepth, 32);
    EXPECT_EQ(edges(CTScreens::mainScreen(1).visibleBounds), (std::vector<int32_t>{0, 320, 0, 460}));
    hostuikit::Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(edges(CTScreens::mainScreen(2).visibleBounds), (std::vector<int32_t>{0, 640, 0, 960}));
    hostuikit::Application::shared().setStatusBarHidden(false);
}

TEST_F(ScreensTest, ScreensMeetingARectangle) {
    setProfile({"iPhone", "iPhone3,1", 320, 480, 2});
    const CTScreenRecord main = CTScreens::mainScreen(2);
    struct Case {
        int32_t xmin, xmax, ymin, ymax;
        size_t screens;
    } cases[] = {
        {0, 10, 0, 10, 1},
        // In pixels: beyond the point size but on the screen.
        {400, 500, 700, 900, 1},
        {639, 700, 959, 1000, 1},
        {640, 700, 0, 10, 0},
        {-50, 0, 0, 10, 0},
        {0, 10, 960, 970, 0},
        {10, 10, 10, 10, 0},
        {20, 10, 0, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTScreens::screensForRectangle(main, c.xmin, c.xmax, c.ymin, c.ymax).size(), c.screens)
            << c.xmin << " " << c.xmax << " " << c.ymin << " " << c.ymax;
    EXPECT_EQ(CTScreens::allScreens().size(), 1u);
}

} // namespace
} // namespace ctshell
