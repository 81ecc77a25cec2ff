// The standalone view's rules: movie-player frames for landscape and
// portrait bounds, the background colour of a stage colour with a high
// alpha, and content sizes toward zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/view/CTStandaloneLayout.h"

namespace ctshell {
namespace {

using hostcg::Rect;

TEST(StandaloneLayoutTest, MoviePlayerFrames) {
    EXPECT_EQ(moviePlayerFrame({{0, 0}, {480, 300}}, 320, 480), (Rect{{0, -20}, {480, 320}}));
    EXPECT_EQ(moviePlayerFrame({{0, 0}, {320, 460}}, 320, 480), (Rect{{0, -20}, {320, 480}}));
    // Square bounds count as portrait.
    EXPECT_EQ(moviePlayerFrame({{0, 0}, {480, 480}}, 320, 480), (Rect{{0, 0}, {320, 480}}));
}

TEST(StandaloneLayoutTest, BackgroundColourWithUnsignedShifts) {
    const hostuikit::Color red = backgroundColorOf(0x80FF0000u);
    EXPECT_EQ(red.red, 1.0);
    EXPECT_EQ(red.green, 0.0);
    EXPECT_EQ(red.blue, 0.0);
    EXPECT_DOUBLE_EQ(red.alpha, 128.0 / 255.0);
    const hostuikit::Color white = backgroundColorOf(0xFFFFFFFFu);
    EXPECT_EQ(white, (hostuikit::Color{1, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(backgroundColorOf(0x00336699u).green, 0x66 / 255.0);
}

TEST(StandaloneLayoutTest, ContentSizeTowardZero) {
    struct Case {
        double w, h;
        int32_t cw, ch;
    } cases[] = {{320.7, 480.9, 320, 480},
                 {0.4, -0.6, 0, 0},
                 {std::nan(""), 1e12, 0, std::numeric_limits<int32_t>::max()}};
    for (const Case& c : cases) {
        const ContentSize size = contentSizeForBounds({{0, 0}, {c.w, c.h}});
        EXPECT_EQ(size.width, c.cw) << c.w;
        EXPECT_EQ(size.height, c.ch) << c.h;
    }
}

} // namespace
} // namespace ctshell
