// Stem alignment of filled outlines (stem widths by size, collisions,
// edge classification, interpolation) and of stroke outlines.
#include <gtest/gtest.h>

#include <vector>

#include "player/fonts/glyphs/core/CinnabarCore.h"
#include "player/fonts/glyphs/core/StemAlignment.h"

namespace cinnabar {
namespace {

Fixed px(double v) {
    return Fixed(v * 65536);
}

double value(Fixed f) {
    return f / 65536.0;
}

// A clockwise rectangle (y up): up the left side, along the top, down the
// right side, back along the bottom to the start.
void addBar(std::vector<StemRecord>& r, double x0, double y0, double x1, double y1, double topSlant = 0) {
    r.push_back({kPathMove, px(x0), px(y0), 0, 0});
    r.push_back({kPathLine, px(x0), px(y1), 0, 0});
    r.push_back({kPathLine, px(x1), px(y1) + Fixed(topSlant), 0, 0});
    r.push_back({kPathLine, px(x1), px(y0), 0, 0});
    r.push_back({kPathLine, px(x0), px(y0), 0, 0});
}

TEST(StemAlignmentTest, ThinBarsGrowWithTheSize) {
    struct Case {
        double ppem, width;
    } cases[] = {{12, 0.6}, {40, 1.0}, {22, 0.8}};
    for (const Case& c : cases) {
        std::vector<StemRecord> r;
        addBar(r, 1, 5.3, 11, 5.9);
        ASSERT_EQ(alignStems(r.data(), int32_t(r.size()), px(c.ppem)), 1);
        EXPECT_NEAR(value(r[0].y), 5.5, 1e-4) << c.ppem; // the lower edge on a pixel boundary
        EXPECT_NEAR(value(r[1].y) - value(r[0].y), c.width, 2e-4) << c.ppem;
        EXPECT_EQ(r[4].y, r[0].y); // the closing record follows the start
        EXPECT_EQ(r[0].x, px(1));  // no vertical stem: 10 pixels is too wide
    }
}

TEST(StemAlignmentTest, AdjacentStemsEndOnOneRow) {
    // Lower edges at 5.7 (row 5) and 6.2 (row 6), overlapping extents.
    std::vector<StemRecord> r;
    addBar(r, 1, 5.7, 11, 6.0);
    addBar(r, 2, 6.2, 12, 6.5);
    ASSERT_EQ(alignStems(r.data(), int32_t(r.size()), px(20)), 1);
    EXPECT_NEAR(value(r[0].y), 5.5, 1e-4);
    EXPECT_NEAR(value(r[5].y), 5.5, 1e-4);
    // Apart in x, they keep their own rows.
    std::vector<StemRecord> apart;
    addBar(apart, 1, 5.7, 5, 6.0);
    addBar(apart, 8, 6.2, 12, 6.5);
    ASSERT_EQ(alignStems(apart.data(), int32_t(apart.size()), px(20)), 1);
    EXPECT_NEAR(value(apart[0].y), 5.5, 1e-4);
    EXPECT_NEAR(value(apart[5].y), 6.5, 1e-4);
}

TEST(StemAlignmentTest, EdgesAreHorizontalUpToAnEighthOfAPixel) {
    // A top edge slanted by 8191 units is still horizontal and the bar a
    // stem; by 8192 it is not (nor vertical, being long), and nothing moves.
    std::vector<StemRecord> flat, slanted;
    addBar(flat, 1, 5.3, 11, 6.0, 8191);
    addBar(slanted, 1, 5.3, 11, 6.0, 8192);
    ASSERT_EQ(alignStems(flat.data(), int32_t(flat.size()), px(20)), 1);
    ASSERT_EQ(alignStems(slanted.data(), int32_t(slanted.size()), px(20)), 1);
    EXPECT_NEAR(value(flat[0].y), 5.5, 1e-4);
    EXPECT_EQ(slanted[0].y, px(5.3));
    // A vertical stem 0.8 wide: its left edge on a boundary.
    std::vector<StemRecord> stem;
    addBar(stem, 3.2, 1, 4.0, 12);
    ASSERT_EQ(alignStems(stem.data(), int32_t(stem.size()), px(40)), 1);
    EXPECT_NEAR(value(stem[0].x), 3.5, 1e-4);
    EXPECT_NEAR(value(stem[2].x) - value(stem[0].x), 1.0, 2e-4);
}

TEST(StemAlignmentTest, UntouchedPointsFollowByInterpolation) {
    // A bar with a point halfway up its left side and a curve on its right:
    // the points between the moved edges move in proportion.
    std::vector<StemRecord> r = {{kPathMove, px(1), px(5.3), 0, 0},
                                 {kPathLine, px(1), px(5.6), 0, 0},
                                 {kPathLine, px(1), px(5.9), 0, 0},
                                 {kPathLine, px(11), px(5.9), 0, 0},
                                 {kPathQuad, px(11), px(5.3), px(12), px(5.6)},
                                 {kPathLine, px(1), px(5.3), 0, 0}};
    ASSERT_EQ(alignStems(r.data(), int32_t(r.size()), px(12)), 1);
    // 5.3 -> 5.5 and 5.9 -> 6.1 (width 0.6 at 12 pixels per em): 5.6 -> 5.8.
    EXPECT_NEAR(value(r[1].y), 5.8, 1e-3);
    EXPECT_NEAR(value(r[4].cy), 5.8, 1e-3);
    EXPECT_NEAR(value(r[3].y), 6.1, 1e-3);
}

TEST(StemAlignmentTest, RefusedOutlines) {
    std::vector<StemRecord> r = {{kPathLine, 0, 0, 0, 0}, {kPathLine, px(1), px(1), 0, 0}};
    EXPECT_EQ(alignStems(r.data(), 2, px(12)), 0);
    EXPECT_EQ(alignStems(nullptr, 0, px(12)), 0);
    std::vector<StemRecord> moveOnly = {{kPathMove, px(1), px(1), 0, 0}};
    EXPECT_EQ(alignStems(moveOnly.data(), 1, px(12)), 0);
    Fixed width = px(1);
    EXPECT_EQ(alignStrokes(nullptr, 3, &width, 0, 0, 0, 0), 0);
    EXPECT_EQ(alignStrokes(r.data(), 0, &width, 0, 0, 0, 0), 0);
}

TEST(StemAlignmentTest, StrokesSnapToPixelCentresWithWholeWidths) {
    // A diagonal stroke has no lines to snap: only the width and the
    // half-pixel shift of even widths act.
    struct Case {
        double width, rounded, shift;
    } cases[] = {{2.6, 3, 0}, {2.4, 2, 0.5}, {0.3, 1, 0}, {1.6, 2, 0.5}};
    for (const Case& c : cases) {
        std::vector<StemRecord> r = {{kPathMove, px(1), px(1), 0, 0}, {kPathLine, px(5), px(4), 0, 0}};
        Fixed width = px(c.width);
        ASSERT_EQ(alignStrokes(r.data(), 2, &width, px(0), px(0), px(6), px(6)), 1);
        EXPECT_EQ(width, px(c.rounded)) << c.width;
        EXPECT_NEAR(value(r[0].x), 1 + c.shift, 1e-4) << c.width;
        EXPECT_NEAR(value(r[1].y), 4 + c.shift, 1e-4) << c.width;
    }
    // A horizontal and a vertical line snap to pixel centres; a point between
    // follows in proportion.
    std::vector<StemRecord> r = {{kPathMove, px(1.3), px(2.2), 0, 0},
                                 {kPathLine, px(8.3), px(2.2), 0, 0},
                                 {kPathLine, px(8.3), px(9.6), 0, 0},
                                 {kPathLine, px(4.0), px(6.0), 0, 0}};
    Fixed width = px(1.2);
    ASSERT_EQ(alignStrokes(r.data(), 4, &width, px(0), px(0), px(10), px(10)), 1);
    EXPECT_EQ(width, px(1));
    EXPECT_EQ(r[0].y, px(2));
    EXPECT_EQ(r[1].y, px(2));
    EXPECT_EQ(r[1].x, px(8));
    EXPECT_EQ(r[2].x, px(8));
    EXPECT_NEAR(value(r[3].y), 2 + (6.0 - 2.2) * (10 - 2) / (10 - 2.2), 1e-3);
}

} // namespace
} // namespace cinnabar
