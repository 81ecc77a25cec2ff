// Outline preparation: the matrix, the stroke width in render units and the
// flattening of curves by their bend.
#include <gtest/gtest.h>

#include <cmath>

#include "player/fonts/glyphs/core/LineOutline.h"
#include "player/fonts/glyphs/core/tests/CoreTestSupport.h"

namespace cinnabar {
namespace {

using test::rawImp;
using test::settingsFor;

struct LineDeleter {
    void operator()(LineOutline* p) const { freeLineOutline(p); }
};
using LinePtr = std::unique_ptr<LineOutline, LineDeleter>;

constexpr Fixed px(double v) {
    return Fixed(v * 65536);
}

TEST(LineOutlineTest, SegmentCountFollowsTheBend) {
    struct Case {
        double controlOffset; // pixels from the chord's midpoint
        int32_t segments;
    } cases[] = {{0, 1}, {1.0, 3}, {std::sqrt(32.0), 6}, {20, 11}, {1e4, 121}};
    for (const Case& c : cases) {
        // A chord from (0, 0) to (10, 0) with the control point above its midpoint.
        EXPECT_EQ(curveSegmentCount(0, 0, px(5), px(c.controlOffset), px(10), 0), c.segments)
            << c.controlOffset;
    }
    // Bends that overflow the squared sum are capped.
    EXPECT_EQ(curveSegmentCount(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN), 121);
}

TEST(LineOutlineTest, CurvesBecomeLinesOnTheCurve) {
    // A first-record curve starts from (0, 0); n records with one curve of S
    // segments give n + S - 1 lines.
    auto imp = rawImp({{kPathQuad, 10, 0, 5, 4}, {kPathLine, 0, 0, 0, 0}});
    CinnabarRenderSettings s = settingsFor(-1, 1);
    LinePtr line(prepareLineOutline(nullptr, imp.get(), &s));
    ASSERT_NE(line, nullptr);
    int32_t segments = curveSegmentCount(0, 0, px(5), px(4), px(10), 0);
    EXPECT_EQ(segments, 5);
    ASSERT_EQ(line->count, 2 + segments - 1);
    for (int32_t k = 1; k < segments; ++k) {
        double t = double(k) / segments;
        const LinePoint& p = line->records[k - 1];
        EXPECT_EQ(p.tag, kPathLine);
        EXPECT_NEAR(p.x / 65536.0, 10 * t * t + 2 * t * (1 - t) * 5, 1e-3);
        EXPECT_NEAR(p.y / 65536.0, 2 * t * (1 - t) * 4, 1e-3);
    }
    EXPECT_EQ(line->records[segments - 1].x, px(10));
    EXPECT_EQ(line->records[segments].x, 0);

    // Two segments meet at the curve's middle.
    auto two = rawImp({{kPathMove, 0, 0, 0, 0}, {kPathQuad, 4, 0, 2, 0.5f}});
    LinePtr half(prepareLineOutline(nullptr, two.get(), &s));
    ASSERT_EQ(half->count, 3);
    EXPECT_EQ(half->records[1].x, px(2));
    EXPECT_EQ(half->records[1].y, px(0.25));
}

TEST(LineOutlineTest, MatrixAndStrokeWidth) {
    auto imp = rawImp({{kPathMove, 1, 2, 0, 0}, {kPathLine, 3, 2, 0, 0}}, kStrokeOutline, 1.5f);
    struct Case {
        float a, b, c, d;
        double width;
        double x0, y0;
    } cases[] = {
        {2, 0, 0, 2, 3.0, 2 + 10, 4 + 20},   // scale 2 without a root
        {0, -2, 2, 0, 3.0, -4 + 10, 2 + 20}, // a quarter turn at scale 2: the determinant
        {3, 0, 0, 1, 1.5 * std::sqrt(3.0), 3 + 10, 2 + 20},
        {-2, 0, 0, 2, 3.0, -2 + 10, 4 + 20}, // a mirror keeps the width
    };
    for (const Case& c : cases) {
        CinnabarRenderSettings s = settingsFor(-1, 1);
        s.a = c.a, s.b = c.b, s.c = c.c, s.d = c.d, s.tx = 10, s.ty = 20;
        LinePtr line(prepareLineOutline(nullptr, imp.get(), &s));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->type, kStrokeOutline);
        EXPECT_NEAR(line->strokeWidth / 65536.0, c.width, 1e-4) << c.a << " " << c.b;
        EXPECT_NEAR(line->records[0].x / 65536.0, c.x0, 1e-4);
        EXPECT_NEAR(line->records[0].y / 65536.0, c.y0, 1e-4);
    }
}

TEST(LineOutlineTest, RefusedOutlinesAndUnknownTags) {
    CinnabarRenderSettings s = settingsFor(-1, 1);
    auto imp = rawImp({{kPathMove, 0, 0, 0, 0}, {7, 5, 5, 0, 0}, {kPathLine, 9, 9, 0, 0}});
    LinePtr line(prepareLineOutline(nullptr, imp.get(), &s));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->records[1].tag, kPathMove); // an unknown record starts a contour
    imp->magic = 0;
    EXPECT_EQ(prepareLineOutline(nullptr, imp.get(), &s), nullptr);
    EXPECT_EQ(prepareLineOutline(nullptr, nullptr, &s), nullptr);
}

} // namespace
} // namespace cinnabar
