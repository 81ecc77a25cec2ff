// The 2D geometry's stated examples: rounding of the fixed and float forms,
// rectangle mapping, inversion, decomposition, concatenation with aliased
// and mixed operands, rectangles, colour transforms and pixel helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/GeometryMath.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/PixelOps.h"
#include "player/geometry/SRECT.h"

using namespace player;

namespace {

struct PointCase {
    MATRIX m;
    SPOINT in;
    SPOINT expected;
};

} // namespace

TEST(GeometryMath, FixedProductsAndQuotientsRound) {
    struct Case {
        int32_t p, q, product;
    } products[] = {
        {0x18000, 10, 15},         // 1.5 × 10
        {0x8000, -1, 0},           // −0.5 rounds half towards +infinity
        {0x8000, -3, -1},          // −1.5 → −1
        {0x8000, 1, 1},            // 0.5 → 1
        {INT32_MIN, INT32_MIN, 0}, // 2^62: bits 16..47 are all zero (wraps)
        {0x7FFFFFFF, 0x7FFFFFFF, -0x10000},
    };
    for (const auto& c : products) EXPECT_EQ(fixedMul(c.p, c.q), c.product) << c.p << " × " << c.q;

    struct DivCase {
        int32_t x, y, q;
    } quotients[] = {
        {0, 0, 0},         // a zero numerator never divides
        {1, 0, INT32_MAX}, // a zero divisor saturates by sign
        {-1, 0, INT32_MIN},
        {0x10000, 0x18000, 0xAAAB}, // 1 / 1.5
        {3, 0x20000, 2},            // +1.5 units rounds away from zero
        {-3, 0x20000, -2},          // −1.5 units: −2 on the negative side too
        {3, -0x20000, -2},
        {-1, 0x20000, -1},          // −0.5 units → −1
        {0x7FFFFFFF, 1, INT32_MAX}, // saturates
        {INT32_MIN, 1, INT32_MIN},
        {INT32_MIN, -1, INT32_MAX},
    };
    for (const auto& c : quotients) EXPECT_EQ(fixedDiv(c.x, c.y), c.q) << c.x << " / " << c.y;
}

TEST(GeometryMath, FloatConversionsSaturateAndMapNaNToZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int32_t trunc, round;
    } cases[] = {
        {nan, 0, 0},
        {inf, INT32_MAX, INT32_MAX},
        {-inf, INT32_MIN, INT32_MIN},
        {3e9, INT32_MAX, INT32_MAX},
        {-3e9, INT32_MIN, INT32_MIN},
        {2.5, 2, 2},
        {3.5, 3, 4},
        {-2.5, -2, -2},
        {-2147483648.4, INT32_MIN, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncToInt32(c.v), c.trunc) << c.v;
        EXPECT_EQ(roundToInt32(c.v), c.round) << c.v;
    }
    EXPECT_EQ(roundHalfUpToInt32(-2.5), -2);
    EXPECT_EQ(roundHalfUpToInt32(2.5), 3);
}

TEST(GeometryMath, SineAndCosineInDegrees) {
    struct Case {
        int32_t degrees, sine, cosine;
    } cases[] = {{0, 0, 0x10000},    {90, 0x10000, 0},  {180, 0, -0x10000},  {270, -0x10000, 0},
                 {-90, -0x10000, 0}, {450, 0x10000, 0}, {30, 0x8000, 56756}, {45, 46341, 46341}};
    for (const auto& c : cases) {
        EXPECT_NEAR(fixedSinDegrees(c.degrees << 16, 16, 16), c.sine, 1) << c.degrees;
        EXPECT_NEAR(fixedCosDegrees(c.degrees << 16, 16, 16), c.cosine, 1) << c.degrees;
    }
    EXPECT_DOUBLE_EQ(degreesToRadians(540), M_PI);
}

TEST(GeometryMath, PointAndVectorOperations) {
    EXPECT_EQ(approxLength({3, 4}), 6);
    EXPECT_EQ(approxLength({-10, 0}), 10);
    EXPECT_EQ(approxLength({-10, 4}), 12);
    EXPECT_EQ(vectorLength({3, 4}), 5);
    EXPECT_EQ(vectorLength({1, 1}), 1);
    EXPECT_EQ(vectorLength({3, -4}), 5);
    EXPECT_EQ(approxDistance({0, 0}, {10, -4}), 12);
    EXPECT_EQ(pointDistance({1, 1}, {4, 5}), 5);
    EXPECT_EQ(angleBetween({0, 10}, {0, 0}), 0x5A0000);
    EXPECT_EQ(angleBetween({0, 0}, {0, 10}), -0x5A0000);
    SPOINT out;
    pointOnCircle(out, 100, 0, {10, 20});
    EXPECT_EQ(out, (SPOINT{110, 20}));
    pointOnCircle(out, 50, 90 << 16, {100, 100});
    EXPECT_EQ(out, (SPOINT{100, 150}));
    SPOINT v{3, 4};
    scaleToLength(v, 10);
    EXPECT_EQ(v, (SPOINT{6, 8}));
    SPOINT zero{0, 0};
    scaleToLength(zero, 10);
    EXPECT_EQ(zero, (SPOINT{0, 0}));
}

TEST(GeometryMath, QuarterDegreeSineTable) {
    const auto& t = quarterDegreeSineTable();
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[180], 1518500249u);
    EXPECT_EQ(t[360], 2147483648u);
    EXPECT_EQ(t[120], 1073741824u); // sin 30 degrees is exactly one half
    for (int k = 361; k < 512; ++k) EXPECT_EQ(t[k], t[720 - k]) << k;
    for (int k = 0; k < 360; ++k) EXPECT_LT(t[k], t[k + 1]) << k;
}

TEST(GeometryMath, SineAndCosineAtSixteenBits) {
    struct Case {
        double degrees;
        int32_t sine, cosine;
    } cases[] = {{0, 0, 65536},   {90, 65536, 0},     {180, 0, -65536},   {270, -65536, 0},
                 {360, 0, 65536}, {30, 32768, 56756}, {45, 46341, 46341}, {-360, 0, 65536}};
    for (const auto& c : cases) {
        const auto angle = int32_t(c.degrees * 65536);
        EXPECT_EQ(fixedSinDegrees(angle, 16, 16), c.sine) << c.degrees;
        EXPECT_EQ(fixedCosDegrees(angle, 16, 16), c.cosine) << c.degrees;
    }
    for (auto [angle, same] : {std::pair{-10.0, 350.0}, {720.5, 0.5}, {-370.25, 349.75}}) {
        EXPECT_EQ(fixedSinDegrees(int32_t(angle * 65536), 16, 16),
                  fixedSinDegrees(int32_t(same * 65536), 16, 16));
        EXPECT_EQ(fixedCosDegrees(int32_t(angle * 65536), 16, 16),
                  fixedCosDegrees(int32_t(same * 65536), 16, 16));
    }
    EXPECT_EQ(fixedSinDegrees(INT32_MIN, 16, 16),
              fixedSinDegrees(int32_t((int64_t(INT32_MIN) % (360 << 16)) + (360 << 16)), 16, 16));

    // Halfway between two table points: the rounded mean of the two.
    const auto& t = quarterDegreeSineTable();
    for (int k : {0, 7, 100, 359}) {
        const uint64_t mean = t[k] + (uint64_t(t[k + 1] - t[k]) + 1) / 2;
        const auto expected = int32_t((mean + (1u << 14)) >> 15);
        EXPECT_EQ(fixedSinDegrees(k * 16384 + 8192, 16, 16), expected) << k;
    }
    // Every quarter degree within one unit of libm.
    for (int q = -1440; q <= 1440; ++q) {
        const double radians = q * M_PI / 720.0;
        EXPECT_NEAR(fixedSinDegrees(q * 16384, 16, 16), std::lround(std::sin(radians) * 65536), 1) << q;
        EXPECT_NEAR(fixedCosDegrees(q * 16384, 16, 16), std::lround(std::cos(radians) * 65536), 1) << q;
    }
    // Other formats: 8.8 angles and 30 result bits.
    EXPECT_EQ(fixedSinDegrees(90 << 8, 8, 30), 1 << 30);
    EXPECT_EQ(fixedSinDegrees(90 << 16, 1, 16), 0);
}

TEST(Matrix, PointMappingRoundsByForm) {
    PointCase cases[] = {
        {MATRIX::fixed(0x18000, 0, 0, 0x18000), {10, 10}, {15, 15}},
        {MATRIX::fixed(0x8000, 0, 0, 0x8000), {-1, -3}, {0, -1}}, // halves towards +infinity
        {MATRIX::floating(0.5f, 0, 0, 0.5f), {1, 3}, {0, 2}},     // ties to even
        {MATRIX::floating(0.5f, 0, 0, 0.5f, 10, -10), {-1, 5}, {10, -8}},
        {MATRIX::fixed(0, 0x10000, -0x10000, 0, 100, 0), {10, 20}, {80, 10}}, // quarter turn
        {MATRIX::floating(1e30f, 0, 0, -1e30f), {1, 1}, {INT32_MAX, INT32_MIN}},
    };
    for (const auto& c : cases) {
        SPOINT out;
        c.m.transformPoint(c.in, out);
        EXPECT_EQ(out, c.expected) << c.in.x << "," << c.in.y;
    }
    // In and out may be the same point.
    SPOINT p{10, 10};
    MATRIX::fixed(0x18000, 0, 0, 0x18000).transformPoint(p, p);
    EXPECT_EQ(p, (SPOINT{15, 15}));
}

TEST(Matrix, RectangleMapping) {
    SRECT r{-10, 30, 0, 20};
    SRECT out;
    // A negative scale swaps the edges.
    MATRIX::fixed(-0x10000, 0, 0, -0x20000, 5, 7).transformRect(r, out);
    EXPECT_EQ(out, (SRECT{-25, 15, -33, 7}));
    MATRIX::floating(-0.5f, 0, 0, 1, 0, 0).transformRect(r, out);
    EXPECT_EQ(out, (SRECT{-15, 5, 0, 20}));
    // A rotation gives the box of the four mapped corners.
    MATRIX rot;
    rot.setRotation(45 << 16);
    rot.transformRect({0, 100, 0, 100}, out);
    EXPECT_EQ(out, (SRECT{-71, 71, 0, 142}));
    // Empty stays empty.
    rot.transformRect(SRECT::empty(), out);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(out.ymax, kRectEmpty);
}

TEST(Matrix, InversionExamples) {
    struct Case {
        MATRIX m;
        int ok;
        MATRIX expected;
    } cases[] = {
        {MATRIX::fixed(0x20000, 0x10000, 0x10000, 0x20000), 1,
         MATRIX::fixed(0xAAAB, -0x5555, -0x5555, 0xAAAB)},
        {MATRIX::fixed(0x18000, 0, 0, 0x10000, 30, 0), 1, MATRIX::fixed(0xAAAB, 0, 0, 0x10000, -20, 0)},
        {MATRIX::floating(2, 0, 0, 4, 40, 80), 1, MATRIX::floating(0.5f, 0, 0, 0.25f, -20, -20)},
        {MATRIX::fixed(0, 0, 0, 0x10000, 5, 5), 0, MATRIX::identity(false)},             // a = 0
        {MATRIX::fixed(0x10000, 0x10000, 0x10000, 0x10000), 0, MATRIX::identity(false)}, // det 0
        {MATRIX::floating(1e-40f, 0, 0, 1, 0, 0), 0, MATRIX::identity(false)},           // denormal scale
        {MATRIX::floating(1, 2, 2, 4, 0, 0), 0, MATRIX::identity(false)},
        // Elements below 2^14 use the unshifted 32-bit determinant.
        {MATRIX::fixed(0x2000, 0x1000, 0x1000, 0x2000), 1,
         MATRIX::fixed(0xAAAAB, -0x55555, -0x55555, 0xAAAAB)},
    };
    for (const auto& c : cases) {
        MATRIX out = MATRIX::floating(9, 9, 9, 9, 9, 9);
        EXPECT_EQ(c.m.invert(out, false), c.ok);
        EXPECT_TRUE(MATRIX::nearlyEqualFixed(out, c.expected, 0) && out.isFloat == c.expected.isFloat)
            << out._fixed.a << " " << out._fixed.b << " " << out._fixed.c << " " << out._fixed.d << " "
            << out.tx;
    }
    // Failure writes the identity of the player's form.
    MATRIX out;
    EXPECT_EQ(MATRIX::fixed(0, 0, 0, 0).invert(out, true), 0);
    EXPECT_TRUE(out.floatForm() && out.isIdentity());
    // Elements of up to 2^31 invert without overflow: the product is close
    // to the identity.
    MATRIX big = MATRIX::fixed(0x7FFFFFFF, 0x40000000, -0x40000000, 0x7FFFFFF0), inverse;
    ASSERT_EQ(big.invert(inverse, false), 1);
    double a = big.getA(), b = big.getB(), c = big.getC(), d = big.getD(), det = a * d - b * c;
    EXPECT_NEAR(inverse.getA(), d / det, 2.0 / 65536);
    EXPECT_NEAR(inverse.getB(), -b / det, 2.0 / 65536);
    EXPECT_NEAR(inverse.getC(), -c / det, 2.0 / 65536);
    EXPECT_NEAR(inverse.getD(), a / det, 2.0 / 65536);
    // The output may be the input record.
    MATRIX self = MATRIX::fixed(0x20000, 0, 0, 0x20000, 10, 10);
    EXPECT_EQ(self.invert(self, false), 1);
    EXPECT_TRUE(MATRIX::nearlyEqualFixed(self, MATRIX::fixed(0x8000, 0, 0, 0x8000, -5, -5), 0));
}

TEST(Matrix, ConcatenationAliasesAndForms) {
    MATRIX m = MATRIX::fixed(0x18000, 0x4000, -0x2000, 0x10000, 100, -50);
    MATRIX n = MATRIX::fixed(0x10000, -0x8000, 0x8000, 0x20000, 7, 9);
    MATRIX separate;
    {
        MATRIX a = m, b = n;
        MATRIX::concat(a, b, separate);
    }
    MATRIX a = m, b = n;
    MATRIX::concat(a, b, b);
    EXPECT_TRUE(MATRIX::nearlyEqualFixed(b, separate, 0));
    a = m;
    b = n;
    MATRIX::concat(a, b, a);
    EXPECT_TRUE(MATRIX::nearlyEqualFixed(a, separate, 0));
    // A point goes through m first.
    SPOINT p1, p2, direct;
    m.transformPoint({30, 40}, p1);
    n.transformPoint(p1, p2);
    separate.transformPoint({30, 40}, direct);
    EXPECT_NEAR(direct.x, p2.x, 1);
    EXPECT_NEAR(direct.y, p2.y, 1);
    // Mixed forms leave both operands in float form.
    MATRIX f = MATRIX::floating(2, 0, 0, 2, 1, 1), g = MATRIX::fixed(0x10000, 0, 0, 0x10000, 3, 3), out;
    MATRIX::concat(f, g, out);
    EXPECT_TRUE(f.floatForm() && g.floatForm() && out.floatForm());
    EXPECT_EQ(out.tx, 4);
    // The vector kernels round each sum once and saturate the translation.
    MATRIX v1 = MATRIX::fixed(0x8000, 0, 0, 0x8000, INT32_MAX, 0),
           v2 = MATRIX::fixed(0x20000, 0, 0, 0x20000, 1, 0);
    EXPECT_EQ(MATRIX::concatVector(v1, v2, out), 0);
    EXPECT_EQ(out.tx, INT32_MAX);
    EXPECT_EQ(out._fixed.a, 0x10000);
    // Scales and translations only, against the rounding of 128-bit sums:
    // negative scales, odd halves that round up, translations that
    // saturate either way.
    auto rounded = [](__int128 s) { return int64_t((s >> 16) + ((s >> 15) & 1)); };
    const int32_t scales[] = {0x10000, -0x10000, 0x8001, -0x7FFF, 3, 0x7FFFFFFF, INT32_MIN, 0};
    const int32_t moves[] = {0, 1, -1, 12345, INT32_MAX, INT32_MIN + 1};
    for (int32_t a : scales)
        for (int32_t d : scales)
            for (int32_t t : moves) {
                MATRIX s1 = MATRIX::fixed(a, 0, 0, d, t, -t), s2 = MATRIX::fixed(d, 0, 0, a, -t, t);
                MATRIX::concatVector(s1, s2, out);
                EXPECT_EQ(out._fixed.a, int32_t(uint32_t(rounded(__int128(int64_t(a) * d)))));
                EXPECT_EQ(out._fixed.b, 0);
                EXPECT_EQ(out._fixed.c, 0);
                EXPECT_EQ(out._fixed.d, int32_t(uint32_t(rounded(__int128(int64_t(d) * a)))));
                EXPECT_EQ(out.tx, saturateToInt32(rounded(__int128(int64_t(t) * d)) + int64_t(-int64_t(t))));
                EXPECT_EQ(out.ty, saturateToInt32(rounded(__int128(-int64_t(t) * a)) + int64_t(t)));
            }
    // concatToFloat snaps floor(v + 0.5) in mode 1, ties to even otherwise.
    MATRIX h = MATRIX::floating(0.5f, 0, 0, 0.5f, 5, 5), id = MATRIX::identity(false);
    MATRIX::concatToFloat(id, h, out, 0);
    EXPECT_EQ(out.tx, 5);
    MATRIX t = MATRIX::fixed(0x10000, 0, 0, 0x10000, 5, -5);
    MATRIX::concatToFloat(t, h, out, 1);
    EXPECT_EQ(out.tx, 8); // 5 + 2.5 → 8
    EXPECT_EQ(out.ty, 3); // 5 − 2.5 → 3 (floor(2.5 + 0.5))
    MATRIX::concatToFloat(t, h, out, 0);
    EXPECT_EQ(out.tx, 8); // 7.5 → 8
    EXPECT_EQ(out.ty, 2); // 2.5 → 2
}

TEST(Matrix, DecomposeAndPredicates) {
    SPOINT scales;
    int32_t angle;
    bool skew = true;
    MATRIX::identity(false).decompose(scales, angle, &skew);
    EXPECT_EQ(scales, (SPOINT{0x10000, 0x10000}));
    EXPECT_EQ(angle, 0);
    EXPECT_FALSE(skew);
    MATRIX::floating(1, 0, 1, 1).decompose(scales, angle, &skew);
    EXPECT_EQ(scales.y, 92681);
    EXPECT_TRUE(skew);
    MATRIX r;
    r.setRotation(30 << 16);
    r.decompose(scales, angle, &skew);
    EXPECT_NEAR(angle, 30 << 16, 8);
    EXPECT_FALSE(skew);

    EXPECT_FALSE(MATRIX::fixed(0x10000, 0, 0, 0x10000).isOffAxis());
    EXPECT_FALSE(MATRIX::fixed(0, 0x10000, -0x10000, 0).isRotatedOrSkewed());
    EXPECT_TRUE(MATRIX::fixed(0x10000, 1, 0, 0x10000).isOffAxis());
    EXPECT_TRUE(MATRIX::fixed(0x10000, 16, -16, 1).isUprightScale());
    EXPECT_FALSE(MATRIX::fixed(0x10000, 17, 0, 1).isUprightScale());
    EXPECT_TRUE(MATRIX::floating(1.0002f, 0.0002f, 0, 1).hasUnitLinearPart());
    EXPECT_TRUE(MATRIX::floating(1, 0, 0, 1).isIdentity());
    EXPECT_FALSE(MATRIX::floating(1, 0, 0, 1, 1, 0).isIdentity());

    // transformWidth keeps a positive width at least 1.
    EXPECT_EQ(MATRIX::fixed(0x1999, 0, 0, 0x1999).transformWidth(1), 1);
    EXPECT_EQ(MATRIX::fixed(0x20000, 0, 0, 0x20000).transformWidth(10), 20);
    // Through a plain scale a width is the width times the scale, rounded:
    // a 12-pixel line (240 twips) at two subpixels a pixel is 24 wide, not
    // the 23 of a truncated length; a rotation keeps it.
    EXPECT_EQ(MATRIX::floating(0.1f, 0, 0, 0.1f).transformWidth(240), 24);
    EXPECT_EQ(MATRIX::floating(0.1f, 0, 0, 0.1f).transformWidth(100), 10);
    EXPECT_EQ(MATRIX::floating(0.0866f, 0.05f, -0.05f, 0.0866f).transformWidth(240), 24);
    // nearlyEqual converts its second operand to the first one's form.
    MATRIX f = MATRIX::floating(1, 0, 0, 1), x = MATRIX::fixed(0x10008, 0, 0, 0x10000);
    EXPECT_TRUE(MATRIX::nearlyEqual(f, x, 8));
    EXPECT_TRUE(x.floatForm());
}

TEST(Matrix, SettersMapRectAndInterpolate) {
    MATRIX m;
    m.setA(1.00001);
    EXPECT_EQ(m._fixed.a, 65537); // rounded to nearest after the float step
    m.set(1.99999, -0.5, 0, 1, 3, 4);
    EXPECT_EQ(m._fixed.a, 131071); // truncation
    EXPECT_EQ(m._fixed.b, -32768);
    EXPECT_DOUBLE_EQ(m.getB(), -0.5);

    MATRIX out;
    MATRIX::mapRect({0, 100, 0, 200}, {10, 60, 20, 420}, out, false);
    EXPECT_EQ(out._fixed.a, 0x8000);
    EXPECT_EQ(out._fixed.d, 0x20000);
    EXPECT_EQ(out.tx, 10);
    EXPECT_EQ(out.ty, 20); // anchored at the maximum edges: 420 − 400
    MATRIX::mapRect({5, 6, 0, 0}, {0, 50, 0, 0}, out, true);
    EXPECT_EQ(out._fp.a, 1.0f); // a source extent below 2 counts as 1... scale 1
    MATRIX::mapRect({0, 100, 0, 200}, {10, 60, 20, 420}, out, true);
    EXPECT_EQ(out._fp.a, 0.5f);
    EXPECT_EQ(out.ty, 20);

    SPOINT src[3] = {{0, 0}, {10, 0}, {0, 10}}, dst[3] = {{5, 5}, {25, 5}, {5, 35}};
    MATRIX::mapTriangle(src, dst, out);
    EXPECT_TRUE(out.floatForm());
    EXPECT_FLOAT_EQ(out._fp.a, 2);
    EXPECT_FLOAT_EQ(out._fp.d, 3);
    EXPECT_EQ(out.tx, 5);
    SPOINT degenerate[3] = {{1, 1}, {1, 1}, {1, 1}};
    MATRIX::mapTriangle(degenerate, dst, out);
    EXPECT_FLOAT_EQ(out._fp.a, 20); // the identity inverse leaves dst's frame
    EXPECT_EQ(out.tx, 5);

    MATRIX p = MATRIX::fixed(0, 0, 0, 0, 0, 0), q = MATRIX::fixed(0x10000, 0, 0, 0x20000, 100, -3);
    MATRIX::interpolate(p, q, 0x8000, out, false);
    EXPECT_EQ(out._fixed.a, 0x8000);
    EXPECT_EQ(out._fixed.d, 0x10000);
    EXPECT_EQ(out.tx, 50);
    EXPECT_EQ(out.ty, -1); // −1.5 rounds half towards +infinity
    MATRIX::interpolate(p, q, 0x4000, out, true);
    EXPECT_TRUE(p.floatForm() && q.floatForm());
    EXPECT_FLOAT_EQ(out._fp.d, 0.5f);
}

TEST(Rect, Operations) {
    SRECT r{1, 4, 0, 10};
    EXPECT_EQ(r.corner(9), (SPOINT{2, 5}));
    EXPECT_EQ(r.corner(0), (SPOINT{1, 10}));
    EXPECT_EQ(r.corner(5), (SPOINT{4, 5}));
    SRECT w{0, 15, 0, 100};
    w.inflate(-10);
    EXPECT_TRUE(w.isEmpty());
    EXPECT_EQ(w, SRECT::empty());
    SRECT e;
    e.inflate(5);
    EXPECT_TRUE(e.isEmpty());
    e.unionPoint({3, -2});
    EXPECT_EQ(e, (SRECT{3, 3, -2, -2}));
    e.includePoint({-1, 5});
    EXPECT_EQ(e, (SRECT{-1, 3, -2, 5}));
    EXPECT_TRUE(SRECT::nearlyEqual(SRECT::empty(), SRECT::empty(), 0));
    EXPECT_FALSE(SRECT::nearlyEqual(SRECT::empty(), e, 1000));

    SRECT u;
    SRECT::unionOf(u, SRECT::empty(), e);
    EXPECT_EQ(u, e);
    SRECT::intersectionOf(u, {0, 10, 0, 10}, {10, 20, 5, 6});
    EXPECT_EQ(u, (SRECT{10, 10, 5, 6})); // touching gives zero width
    SRECT::intersectionOf(u, {0, 10, 0, 10}, {11, 20, 5, 6});
    EXPECT_TRUE(u.isEmpty());

    SRECT s{-7, 9, 16, 33};
    s.scaleDownBySamples(4);
    EXPECT_EQ(s, (SRECT{-2, 2, 4, 8}));
    s.scaleDownBySamples(3);
    EXPECT_EQ(s, (SRECT{-2, 2, 4, 8}));
    s.scaleBy(0x40000000);
    EXPECT_EQ(s.xmax, INT32_MAX);

    // Edges move by the reference's change scaled by the extents.
    SRECT target{0, 200, 0, 100};
    offsetRectLike(target, {0, 100, 0, 100}, {10, 90, 0, 100});
    EXPECT_EQ(target, (SRECT{20, 180, 0, 100}));
    SRECT zeroRef{0, 10, 0, 10};
    zeroRef.mapEdges({5, 5, 5, 5}, {6, 6, 5, 5}); // a zero reference size counts as 1
    EXPECT_EQ(zeroRef, (SRECT{10, 20, 0, 10}));

    SRECT lerp;
    SRECT::interpolate({0, 10, 0, 10}, {10, 30, -3, 10}, 0x8000, lerp);
    EXPECT_EQ(lerp, (SRECT{5, 20, -1, 10}));

    FRECT f;
    EXPECT_TRUE(f.isEmpty());
    f.unionPoint({1.5f, 2.5f});
    f.unionPoint({-0.5f, 3.5f});
    SRECT rounded;
    f.toSRECT(rounded);
    EXPECT_EQ(rounded, (SRECT{0, 2, 2, 4})); // ties to even
}

TEST(ColorTransformTest, ApplyClampsAndConcatenates) {
    ColorTransform t;
    t.rMul = 512;
    t.updateFlags();
    Color16 c{10, 20, 200, 255};
    t.applyToColors(&c, 1);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.blue, 10);

    ColorTransform add;
    add.rAdd = -300;
    add.updateFlags();
    EXPECT_EQ(add.flags, ColorTransform::kHasAdd);
    Color16 d{10, 20, 200, 255};
    add.applyToColors(&d, 1);
    EXPECT_EQ(d.red, 0);

    ColorTransform off;
    off.rAdd = 100; // flags left 0: nothing changes
    Color16 e{1, 2, 3, 4};
    off.applyToColors(&e, 1);
    EXPECT_EQ(e, (Color16{1, 2, 3, 4}));

    ColorTransform half, half2;
    half.rMul = half.gMul = half.bMul = half.aMul = 128;
    half.updateFlags();
    half2 = half;
    half.concat(half2);
    EXPECT_EQ(half.rMul, 64);
    ColorTransform id, copy;
    copy = id;
    copy.concat(half2);
    EXPECT_EQ(copy, half2);
    ColorTransform into;
    ColorTransform::concatInto(into, half2, id);
    EXPECT_EQ(into, half2);

    EXPECT_TRUE(ColorTransform{}.isAlphaOnly());
    ColorTransform alpha;
    alpha.aMul = 200;
    alpha.updateFlags();
    EXPECT_TRUE(alpha.isAlphaScaleOnly());
    alpha.aMul = -1; // 0xFFFF unsigned
    EXPECT_FALSE(alpha.isAlphaScaleOnly());

    EXPECT_EQ(t.applyToColor(0x80C81020), 0x80FF1020u);
    // The channel sum is a signed 16-bit value before the clamp: a large
    // offset wraps negative and gives 0, not 255.
    ColorTransform wrap;
    wrap.rAdd = 32767;
    wrap.updateFlags();
    EXPECT_EQ(wrap.applyToColor(0xFF801020), 0xFF001020u);
    EXPECT_EQ(wrap.applyToColor(0xFF001020), 0xFFFF1020u);
}

TEST(ColorTransformTest, GradientRamp) {
    uint8_t ramp[20 + 4 * 17] = {};
    ramp[0] = 17;
    auto colour = [&](int i) { return reinterpret_cast<uint32_t*>(ramp + 20 + 4 * i); };
    for (int i = 0; i < 17; ++i) *colour(i) = 0x80402010;
    ColorTransform t;
    t.rMul = 1024;
    t.bAdd = -100;
    t.gMul = 256;
    t.updateFlags();
    t.applyToGradientRamp(ramp);
    EXPECT_EQ(ramp[0], 16);
    EXPECT_EQ(*colour(0), 0x80FF2000u);  // red 0x40 × 4 clamps to 255, blue 16 − 100 clamps to 0
    EXPECT_EQ(*colour(16), 0x80402010u); // beyond the cut count, untouched
    ramp[0] = 0;
    *colour(0) = 0x01020304;
    t.applyToGradientRamp(ramp);
    EXPECT_EQ(*colour(0), 0x01020304u);
}

TEST(Pixels, PremultiplyAndInterpolate) {
    initUnpremultiplyReciprocals();
    EXPECT_EQ(unpremultiplyReciprocals[0], 0u);
    EXPECT_EQ(unpremultiplyReciprocals[128], 510u);
    EXPECT_EQ(unpremultiplyPixel(0x80404040), 0x807F7F7Fu);
    EXPECT_EQ(unpremultiplyPixel(0xFF123456), 0xFF123456u);
    EXPECT_EQ(unpremultiplyPixel(0), 0u);
    EXPECT_EQ(scalePixelByAlpha(0xFFFFFFFF, 128), 0x80808080u);
    EXPECT_EQ(scalePixelByAlpha(0x12345678, 0), 0u);
    EXPECT_EQ(scalePixelByAlpha(0x12345678, 255), 0x12345678u);

    uint32_t row[3] = {0xFF808080, 0xFFFFFFFF, 0x40404040};
    uint8_t alpha[3] = {255, 0, 128};
    scaleRowByAlphaRow(row, alpha, 3);
    EXPECT_EQ(row[0], 0xFF808080u);
    EXPECT_EQ(row[1], 0u);
    EXPECT_EQ(row[2], 0x20202020u);

    EXPECT_EQ(interpolateARGB(0x000000C8, 0x00000064, 0x8000), 0x00000096u); // 200 → 100, half way 150
    EXPECT_EQ(interpolateARGB(1, 2, -5), 1u);
    EXPECT_EQ(interpolateARGB(1, 2, 0x10000), 2u);
    Color16 out;
    interpolateColor16({0, 200, 0, 0}, {100, 100, 0, 255}, 0x8000, out);
    EXPECT_EQ(out, (Color16{50, 150, 0, 128}));
}
