// Affine transforms compose as row vectors do, invert exactly, and map
// rectangles to the bounds of their corners.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host/coregraphics/Geometry.h"

namespace hostcg {
namespace {

void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(GeometryTest, TransformsConcatInOrderAndInvert) {
    auto t = AffineTransform::scale(2, 3).concat(AffineTransform::translation(10, 20));
    expectNear(t.apply(Point{1, 1}), {12, 23});
    auto r = AffineTransform::rotation(std::numbers::pi / 2);
    expectNear(r.apply(Point{1, 0}), {0, 1});
    auto m = r.concat(t);
    bool ok = false;
    auto inv = m.inverted(&ok);
    ASSERT_TRUE(ok);
    expectNear(inv.apply(m.apply(Point{3.5, -7})), {3.5, -7});
    auto singular = AffineTransform::scale(0, 1);
    EXPECT_EQ(singular.inverted(&ok), singular);
    EXPECT_FALSE(ok);
}

TEST(GeometryTest, RectanglesAreHalfOpenAndTransformToCornerBounds) {
    Rect r{{10, 10}, {20, 10}};
    EXPECT_TRUE(r.contains({10, 10}));
    EXPECT_FALSE(r.contains({30, 15}));
    EXPECT_FALSE(r.contains({15, 20}));
    Rect negative{{30, 20}, {-20, -10}};
    EXPECT_TRUE(negative.contains({10, 10}));
    Rect rotated = AffineTransform::rotation(std::numbers::pi / 2).apply(Rect{{0, 0}, {4, 2}});
    EXPECT_NEAR(rotated.origin.x, -2, 1e-9);
    EXPECT_NEAR(rotated.origin.y, 0, 1e-9);
    EXPECT_NEAR(rotated.size.width, 2, 1e-9);
    EXPECT_NEAR(rotated.size.height, 4, 1e-9);
}

} // namespace
} // namespace hostcg
