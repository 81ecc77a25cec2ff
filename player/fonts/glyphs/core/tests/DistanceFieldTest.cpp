// The distance pass (segment bands, vertex discs), the winding pass and the
// float field of the font analysis, on small grids whose every sample is
// known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "player/fonts/glyphs/core/DistanceGrid.h"
#include "player/fonts/glyphs/core/tests/CoreTestSupport.h"

namespace cinnabar {
namespace {

using test::polygon;
using test::rawImp;
using test::settingsFor;

struct Field {
    DistanceGrid* grid = nullptr;
    LineOutline* line = nullptr;
    ~Field() {
        freeDistanceGrid(grid);
        freeLineOutline(line);
    }
    double at(int i, int j) const { return grid->samples[j * grid->gw + i] / 65536.0; }
};

// The field of records over a gw x gh grid (LCD spacing along x when asked).
void build(Field& f, const std::vector<CinnabarPathRecord>& records, float g, int gw, int gh,
           bool lcd = false, bool winding = true, int32_t type = kFilledOutline, float stroke = 0) {
    auto imp = rawImp(records, type, stroke);
    CinnabarRenderSettings s = settingsFor(-g, g);
    f.line = prepareLineOutline(nullptr, imp.get(), &s);
    ASSERT_NE(f.line, nullptr);
    f.grid = newDistanceGrid(gw, gh, lcd ? kFixedThird : kFixedOne, kFixedOne, lcd ? kFixedThree : kFixedOne,
                             kFixedOne);
    computeDistances(f.line, &s, f.grid);
    if (winding) applyWinding(f.line, f.grid);
}

TEST(DistanceFieldTest, HorizontalSegmentBandAndEndDisc) {
    Field f;
    build(f, {{kPathMove, 2, 5, 0, 0}, {kPathLine, 10, 5, 0, 0}}, 1, 14, 9, false, false);
    for (int i = 3; i <= 10; ++i) {
        EXPECT_EQ(f.at(i, 5), 0.0) << i;
        EXPECT_EQ(f.at(i, 6), -1.0) << i;
        EXPECT_TRUE(f.at(i, 4) == -1.0 || f.at(i, 4) == -128.0) << i; // the band's boundary
    }
    // The disc at the end point reaches beyond it; the start gets none.
    EXPECT_EQ(f.at(11, 5), -1.0);
    EXPECT_NEAR(f.at(11, 6), -std::sqrt(2.0), 1e-4);
    EXPECT_EQ(f.at(2, 5), -128.0);
    EXPECT_EQ(f.at(1, 5), -128.0);
    EXPECT_EQ(f.at(12, 5), -128.0);
    EXPECT_EQ(f.at(6, 7), -128.0);
}

TEST(DistanceFieldTest, SlantedSegmentsMeasurePerpendicularAndEndDistances) {
    Field f;
    // A 3-4-5 diagonal from (2, 2) to (8, 10) with a band of 3.
    build(f, {{kPathMove, 2, 2, 0, 0}, {kPathLine, 8, 10, 0, 0}}, 3, 14, 14, false, false);
    for (int j = 0; j < 14; ++j)
        for (int i = 0; i < 14; ++i) {
            double t = ((i - 2) * 6 + (j - 2) * 8) / 100.0;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            double d = std::hypot(i - (2 + 6 * t), j - (2 + 8 * t));
            bool atStart = t == 0 && d > 0; // no disc at a filled outline's first point
            if (d < 2.99 && !atStart) {
                EXPECT_NEAR(f.at(i, j), -d, 1e-3) << i << "," << j;
            }
            if (d > 3 * std::sqrt(2.0) + 0.01) {
                EXPECT_EQ(f.at(i, j), -128.0) << i << "," << j;
            }
        }
}

TEST(DistanceFieldTest, ZeroBandLeavesOnlyTheSign) {
    Field f;
    build(f, polygon({{2, 2}, {6, 2}, {6, 6}, {2, 6}}), 0, 9, 9);
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) {
            // A sample on the left or top edge is outside, on the right or bottom one inside.
            bool inside = i > 2 && i <= 6 && j >= 2 && j < 6;
            EXPECT_EQ(f.at(i, j), inside ? 128.0 : -128.0) << i << "," << j;
        }
}

TEST(DistanceFieldTest, WindingCountsAVertexOnARowOnce) {
    // A diamond whose left and right vertices lie on row 4; both clockwise
    // and counter-clockwise contours, and two overlapping ones that stay
    // inside (non-zero).
    for (bool reversed : {false, true}) {
        auto pts = polygon({{4.5f, 1.5f}, {7.5f, 4}, {4.5f, 6.5f}, {1.5f, 4}});
        if (reversed) std::reverse(pts.begin() + 1, pts.end() - 1);
        Field f;
        build(f, pts, 0, 9, 9);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(f.at(i, 4) > 0, i >= 2 && i <= 7) << i;
    }
    auto two = polygon({{1, 1}, {5.5f, 1}, {5.5f, 5.5f}, {1, 5.5f}});
    auto second = polygon({{3.5f, 3.5f}, {7.5f, 3.5f}, {7.5f, 7.5f}, {3.5f, 7.5f}});
    two.insert(two.end(), second.begin(), second.end());
    Field f;
    build(f, two, 0, 9, 9);
    EXPECT_GT(f.at(4, 4), 0); // covered twice
    EXPECT_GT(f.at(2, 2), 0);
    EXPECT_GT(f.at(7, 7), 0);
    EXPECT_LT(f.at(7, 2), 0);
}

TEST(DistanceFieldTest, PointsLeftOfTheGridStillCount) {
    // A square reaching past the grid's left edge: its left side crosses
    // the rows left of column 0.
    Field f;
    build(f, polygon({{-5, 1.5f}, {3.5f, 1.5f}, {3.5f, 4.5f}, {-5, 4.5f}}), 0, 6, 6);
    for (int j = 2; j <= 4; ++j)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(f.at(i, j) > 0, i <= 3) << i << "," << j;
    EXPECT_LT(f.at(0, 1), 0);
}

TEST(DistanceFieldTest, LcdSpacingIsAThirdOfAPixel) {
    Field f;
    build(f, polygon({{2, 1}, {2, 5}, {-1, 5}, {-1, 1}}), 1.5f, 15, 6, true);
    // A sample three columns right of the edge at x = 2 is one pixel away.
    EXPECT_NEAR(f.at(9, 3), -1.0, 1e-4);
    EXPECT_NEAR(f.at(7, 3), -1.0 / 3, 1e-4);
    EXPECT_NEAR(f.at(5, 3), 1.0 / 3, 1e-4);
}

TEST(DistanceFieldTest, StrokeEndsGetDiscs) {
    Field f;
    build(f, {{kPathMove, 3, 3, 0, 0}, {kPathLine, 7, 3, 0, 0}}, 2, 11, 7, false, false, kStrokeOutline, 1);
    EXPECT_EQ(f.at(2, 3), -1.0);
    EXPECT_EQ(f.at(8, 3), -1.0);
    EXPECT_NEAR(f.at(2, 4), -std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(f.at(8, 2), -std::sqrt(2.0), 1e-4);
}

TEST(DistanceFieldTest, FloatFieldSpansTheUnitSquare) {
    // A square covering the middle of the unit square, on an 8 x 4 grid:
    // samples run 0..1 across in steps of 1/8 and 0..1 down in steps of 1/4
    // of the 8-sample side.
    auto imp = rawImp(polygon({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}}));
    std::vector<float> out(32, 7.0f);
    renderDistanceFloats(nullptr, imp.get(), 3.0f, out.data(), 8, 4);
    // Row 1 sits at y = 2 grid units (0.25 in the square's units): on the
    // bottom edge; row 2 at 4 units, 2 units inside; row 3 on the top edge.
    EXPECT_NEAR(out[2 * 8 + 4], 2.0, 1e-3);
    EXPECT_NEAR(out[2 * 8 + 0], -2.0, 1e-3);
    EXPECT_NEAR(out[1 * 8 + 4], 0.0, 1e-3);
    EXPECT_NEAR(out[3 * 8 + 4], 0.0, 1e-3);

    std::vector<float> zeroed(6, 7.0f);
    renderDistanceFloats(nullptr, nullptr, 1.0f, zeroed.data(), 3, 2);
    EXPECT_EQ(zeroed, std::vector<float>(6, 0.0f));

    // A stroke's field is signed from its edge.
    auto stroke =
        rawImp({{kPathMove, 0.25f, 0.5f, 0, 0}, {kPathLine, 0.75f, 0.5f, 0, 0}}, kStrokeOutline, 0.25f);
    std::vector<float> s(64, 0.0f);
    renderDistanceFloats(nullptr, stroke.get(), 2.0f, s.data(), 8, 8);
    EXPECT_NEAR(s[4 * 8 + 4], 1.0, 1e-3); // on the centre line, a half width of 1 inside
    EXPECT_NEAR(s[5 * 8 + 4], 0.0, 1e-3);
    EXPECT_NEAR(s[6 * 8 + 4], -1.0, 1e-3);
}

} // namespace
} // namespace cinnabar
