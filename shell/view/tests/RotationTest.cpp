// The orientation rules: supported masks by aspect ratio, load state,
// tablet and auto-orientation; the aspect-ratio test by API level; and
// rotation contexts for quarter and half turns with status-bar heights.
#include <gtest/gtest.h>

#include <cmath>

#include "shell/view/CTRotation.h"

namespace ctshell {
namespace {

using hostcg::AffineTransform;
using hostcg::Rect;

TEST(RotationTest, SupportedMasks) {
    struct Case {
        int aspect;
        bool loaded, pad, autoOrients;
        int mask;
    } cases[] = {
        {2, true, false, false, 8}, {1, true, false, false, 2},  {3, true, false, false, 2},
        {1, true, false, true, 6},  {2, true, false, true, 24},  {3, true, false, true, 30},
        {1, false, true, false, 6}, {2, false, true, false, 24}, {3, false, true, false, 2},
        {3, false, true, true, 30}, {1, false, false, false, 2}, {2, true, true, false, 8},
        {0, true, false, true, 0},  {4, false, true, true, 0},
    };
    for (const Case& c : cases) {
        OrientationState s;
        s.aspectRatio = c.aspect;
        s.stageLoaded = c.loaded;
        s.padDevice = c.pad;
        s.autoOrients = c.autoOrients;
        EXPECT_EQ(supportedInterfaceOrientations(s), c.mask)
            << c.aspect << " loaded " << c.loaded << " pad " << c.pad << " auto " << c.autoOrients;
    }
    // The default aspect is "any": never an empty mask before it is set.
    EXPECT_EQ(supportedInterfaceOrientations(OrientationState{}), 2);
    OrientationState turning;
    turning.autoOrients = true;
    turning.willReorientStatusBar = true;
    EXPECT_EQ(supportedInterfaceOrientations(turning), 0);
}

TEST(RotationTest, AspectRatioTestByApiLevel) {
    EXPECT_TRUE(shouldAutorotateAsPerAspectRatio(20, 1, 3));
    EXPECT_FALSE(shouldAutorotateAsPerAspectRatio(21, 1, 3));
    EXPECT_FALSE(shouldAutorotateAsPerAspectRatio(33, 1, 4));
    EXPECT_TRUE(shouldAutorotateAsPerAspectRatio(33, 1, 2));
    EXPECT_TRUE(shouldAutorotateAsPerAspectRatio(33, 2, 4));
    EXPECT_FALSE(shouldAutorotateAsPerAspectRatio(33, 2, 1));
    EXPECT_TRUE(shouldAutorotateAsPerAspectRatio(33, 3, 3));
}

void expectTransform(const AffineTransform& t, const AffineTransform& want) {
    for (auto [got, expected] : {std::pair{t.a, want.a},
                                 {t.b, want.b},
                                 {t.c, want.c},
                                 {t.d, want.d},
                                 {t.tx, want.tx},
                                 {t.ty, want.ty}})
        EXPECT_NEAR(got, expected, 1e-9);
}

TEST(RotationTest, Contexts) {
    const Rect bounds{{0, 0}, {320, 460}};
    const Rect portraitBar{{0, 0}, {320, 20}};
    // The landscape bar in screen coordinates: 20 wide, 480 tall.
    const Rect landscapeBar{{300, 0}, {20, 480}};

    RotationContext quarter = makeRotationContext(bounds, {}, 1, 3, portraitBar, landscapeBar, 0.3);
    EXPECT_EQ(quarter.rotationDelta, 90);
    EXPECT_DOUBLE_EQ(quarter.rotationTime, 0.3);
    EXPECT_NEAR(quarter.afterStatusBarFrame.size.height, 20, 1e-9);
    EXPECT_NEAR(quarter.newBounds.size.width, 480, 1e-9);
    EXPECT_NEAR(quarter.newBounds.size.height, 300, 1e-9);
    // +90°, then (−10, +10) in the rotated space.
    expectTransform(quarter.newTransform, AffineTransform{0, 1, -1, 0, -10, -10});

    RotationContext half = makeRotationContext(bounds, {}, 1, 2, portraitBar, portraitBar, 0.3);
    EXPECT_EQ(half.rotationDelta, 180);
    EXPECT_DOUBLE_EQ(half.rotationTime, 0.6);
    EXPECT_EQ(half.newBounds, bounds);
    expectTransform(half.newTransform, AffineTransform{-1, 0, 0, -1, 0, -20});

    // 4 → 1 is −270, a +90° turn; 1 → 4 is +270, a −90° turn.
    RotationContext back = makeRotationContext(bounds, {}, 4, 1, landscapeBar, portraitBar, 0.3);
    EXPECT_EQ(back.rotationDelta, -270);
    EXPECT_DOUBLE_EQ(back.rotationTime, 0.3);
    expectTransform(back.newTransform, AffineTransform{0, 1, -1, 0, -10, -10});
    RotationContext left = makeRotationContext(bounds, {}, 1, 4, portraitBar, landscapeBar, 0.3);
    EXPECT_EQ(left.rotationDelta, 270);
    expectTransform(left.newTransform, AffineTransform{0, -1, 1, 0, 10, -10});
    // Without a bar the turn has no shift.
    RotationContext bare = makeRotationContext(bounds, {}, 1, 3, {}, {}, 0.3);
    expectTransform(bare.newTransform, AffineTransform{0, 1, -1, 0, 0, 0});
    EXPECT_EQ(bare.newBounds.size.width, 460);

    RotationContext none = makeRotationContext(bounds, AffineTransform::translation(0, -5), 3, 3,
                                               landscapeBar, landscapeBar, 0.3);
    EXPECT_EQ(none.rotationDelta, 0);
    EXPECT_EQ(none.rotationTime, 0);
    expectTransform(none.newTransform, AffineTransform::translation(0, -5));
}

} // namespace
} // namespace ctshell
