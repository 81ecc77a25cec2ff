// Quadratic segments: construction, bounds, subdivision, flatness and the
// ray-crossing count, the last against shapely's point-in-polygon.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "player/geometry/CurveSegment.h"
#include "player/geometry/StrokeVectorOps.h"
#include "player/geometry/tests/ReferenceFixture.h"

using namespace player;

namespace {

CurveSegment curve(SPOINT a, SPOINT c, SPOINT b) {
    CurveSegment s;
    s.set(a, c, b);
    return s;
}

CurveSegment line(SPOINT a, SPOINT b) {
    CurveSegment s;
    s.setLine(a, b);
    return s;
}

} // namespace

TEST(CurveSegment, Construction) {
    CurveSegment s = line({0, 0}, {3, -3});
    EXPECT_EQ(s.control, (SPOINT{1, -2})); // shifts round towards −infinity
    EXPECT_EQ(s.isLine, 1);
    s.setLineFromFloat({0.5f, 1.5f}, {2.5f, 2.0f});
    EXPECT_EQ(s.anchor1, (SPOINT{0, 2}));
    EXPECT_EQ(s.anchor2, (SPOINT{2, 2}));
    EXPECT_EQ(s.control, (SPOINT{2, 2})); // round(1.5) = 2, round(1.75) = 2
    s.setFromFloat({-0.5f, 0}, {1.5f, 0}, {2.5f, 3.49f});
    EXPECT_EQ(s.anchor1, (SPOINT{0, 0}));
    EXPECT_EQ(s.control, (SPOINT{2, 0}));
    EXPECT_EQ(s.anchor2, (SPOINT{2, 3}));
    EXPECT_EQ(s.isLine, 0);
    CurveSegment r;
    r.setReversed(s);
    EXPECT_EQ(r.anchor1, s.anchor2);
    EXPECT_EQ(r.anchor2, s.anchor1);
    // Extreme coordinates average without wrapping.
    s = line({INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN});
    EXPECT_EQ(s.control, (SPOINT{INT32_MAX, INT32_MIN}));
}

TEST(CurveSegment, Bounds) {
    CurveSegment s = curve({0, 0}, {10, 20}, {20, 0});
    SRECT r;
    EXPECT_EQ(s.bounds(r), (SRECT{0, 20, 0, 10}));
    EXPECT_EQ(s.controlBounds(r), (SRECT{0, 20, 0, 20}));
    // A control between its anchors adds no extremum on that axis.
    s = curve({0, 0}, {5, 7}, {20, 10});
    EXPECT_EQ(s.bounds(r), (SRECT{0, 20, 0, 10}));
    // Coinciding anchors: the anchor widened by the extremes.
    s = curve({4, 4}, {10, -8}, {4, 4});
    EXPECT_EQ(s.bounds(r), (SRECT{4, 7, -2, 4}));
    // A line never widens by its control.
    s = line({0, 0}, {10, 10});
    s.control = {100, -100};
    EXPECT_EQ(s.controlBounds(r), (SRECT{0, 10, 0, 10}));
    EXPECT_EQ(s.bounds(r), (SRECT{0, 10, 0, 10}));
}

TEST(CurveSegment, SplitFlatnessSharpness) {
    CurveSegment s = curve({0, 0}, {10, 21}, {21, 1}), h1, h2, a1, a2;
    s.splitHalf(h1, h2);
    EXPECT_EQ(h1.anchor1, s.anchor1);
    EXPECT_EQ(h1.control, (SPOINT{5, 10}));
    EXPECT_EQ(h1.anchor2, (SPOINT{10, 10}));
    EXPECT_EQ(h2.anchor1, h1.anchor2);
    EXPECT_EQ(h2.control, (SPOINT{15, 11}));
    s.splitAt(0x8000, a1, a2);
    for (auto [p, q] :
         {std::pair{a1.control, h1.control}, {a1.anchor2, h1.anchor2}, {a2.control, h2.control}}) {
        EXPECT_NEAR(p.x, q.x, 1);
        EXPECT_NEAR(p.y, q.y, 1);
    }
    s.splitAt(0, a1, a2);
    EXPECT_EQ(a1.control, s.anchor1);
    EXPECT_EQ(a1.anchor2, s.anchor1);
    EXPECT_EQ(a2.control, s.control);
    s.splitAt(0x10000, a1, a2);
    EXPECT_EQ(a1.anchor2, s.anchor2);

    EXPECT_EQ(line({0, 0}, {100, 50}).flatness(), 0);
    EXPECT_FALSE(line({0, 0}, {1, 1}).isSharp());
    EXPECT_EQ(curve({0, 0}, {10, 20}, {20, 0}).flatness(), 20);
    EXPECT_TRUE(curve({0, 0}, {5, 40}, {10, 0}).isSharp());    // bend 40, chord 10
    EXPECT_FALSE(curve({0, 0}, {50, 6}, {100, 0}).isSharp());  // bend 6 is not above 6
    EXPECT_FALSE(curve({0, 0}, {50, 20}, {100, 0}).isSharp()); // chord 100 ≥ 40
    EXPECT_TRUE(strokeVectorOps::isTooBent(curve({0, 0}, {5, 40}, {10, 0})));
}

TEST(CurveSegment, FitBetweenAndStrokeOps) {
    CurveSegment s = curve({0, 0}, {5, 10}, {20, 0}), out;
    s.fitBetween(out, {0, 100}, {40, 100});
    EXPECT_EQ(out.isLine, 0);
    EXPECT_EQ(out.anchor1, (SPOINT{0, 100}));
    EXPECT_EQ(out.control, (SPOINT{10, 120})); // d1 (5, 10) is shorter, scaled by 2
    // A zero-length source chord keeps the offsets unscaled.
    CurveSegment z = curve({3, 3}, {6, 7}, {3, 3});
    z.fitBetween(out, {0, 0}, {50, 0});
    EXPECT_EQ(out.control, (SPOINT{53, 4})); // ties take d2
    // A zero-length target collapses the offsets.
    s.fitBetween(out, {7, 7}, {7, 7});
    EXPECT_EQ(out.control, (SPOINT{7, 7}));
}

TEST(CurveSegment, CrossingsOfALine) {
    CurveSegment s = line({0, 0}, {0, 10});
    EXPECT_EQ(s.crossings({-5, 0}), 1);
    EXPECT_EQ(s.crossings({-5, 10}), 0);                    // half-open in y
    EXPECT_EQ(s.crossings({5, 5}), 0);                      // the segment lies left
    EXPECT_EQ(line({0, 5}, {10, 5}).crossings({-5, 5}), 0); // horizontal never counts
}

TEST(CurveSegment, CrossingsStopSubdividingAfterDepthEleven) {
    // A bulge to the right of the chord: the point beside the chord is
    // crossed once by the curve, though the chord lies left of it.
    CurveSegment s = curve({0, 0}, {2000000, 1000000}, {0, 2000000});
    EXPECT_EQ(s.crossings({500000, 1000000}), 1);
    EXPECT_EQ(s.crossings({1500000, 1000000}), 0);
    // A closed loop on one anchor: its ray from inside crosses it twice,
    // its chord (a point) never. Subdivision finds both crossings...
    CurveSegment loop = curve({0, 0}, {2000000, 1000000}, {0, 0});
    EXPECT_EQ(loop.crossings({100000, 200000}), 2);
    // ...down to depth 11; from depth 12 on the chord stands for the piece.
    EXPECT_EQ(loop.crossings({100000, 200000}, CurveSegment::kMaxCrossingDepth), 2);
    EXPECT_EQ(loop.crossings({100000, 200000}, CurveSegment::kMaxCrossingDepth + 1), 0);
    // A segment spanning the whole coordinate range ends after at most 2^12
    // leaves.
    CurveSegment huge = curve({INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {INT32_MIN, INT32_MAX});
    EXPECT_EQ(huge.crossings({-1000000000, 0}), 1);
    EXPECT_EQ(huge.crossings({1000000000, 0}), 0);
}

TEST(CurveSegment, CrossingsAgreeWithShapely) {
    auto lines = geometry_test::loadReferenceLines(CURVE_REFERENCE_PATH);
    NIMBRA_REQUIRE_FIXTURE(lines, "shapely curve");
    std::vector<CurveSegment> shape;
    int points = 0, failures = 0;
    for (const std::string& text : lines) {
        std::istringstream in(text);
        std::string kind;
        in >> kind;
        if (kind == "shape") {
            shape.clear();
        } else if (kind == "seg") {
            CurveSegment s;
            int isLine;
            in >> s.anchor1.x >> s.anchor1.y >> s.control.x >> s.control.y >> s.anchor2.x >> s.anchor2.y >>
                isLine;
            s.isLine = uint8_t(isLine);
            shape.push_back(s);
        } else if (kind == "point") {
            SPOINT p;
            int inside;
            in >> p.x >> p.y >> inside;
            int count = 0;
            for (const CurveSegment& s : shape) count += s.crossings(p);
            ++points;
            if ((count & 1) != inside && ++failures <= 10)
                ADD_FAILURE() << "point " << p.x << "," << p.y << " crossings " << count
                              << " expected inside " << inside;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(points, 1000);
}
