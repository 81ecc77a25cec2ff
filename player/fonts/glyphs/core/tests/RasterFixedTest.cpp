// The core's fixed-point routines against exact arithmetic in double and
// wide integers, and the cases the rendering relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "player/fonts/glyphs/core/RasterFixed.h"

namespace cinnabar {
namespace {

double value(Fixed f) {
    return f / 65536.0;
}

TEST(RasterFixedTest, FloatConversionsTruncateAndDropWhatDoesNotFit) {
    struct Case {
        float in;
        Fixed out;
    } cases[] = {
        {1.0f, 0x10000},
        {-1.0f, -0x10000},
        {0.5f, 0x8000},
        {1.0f / 3, 0x5555},
        {-1.0f / 3, -0x5555},
        {1e-9f, 0},
        {16383.99f, Fixed(16383.99f * 65536.0f)},
        {32768.0f, 0},
        {INFINITY, 0},
        {NAN, 0},
        {0.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(floatToFixed(c.in), c.out) << c.in;
    // Back to float keeps the value of every fixed with 24 significant bits,
    // and cuts the rest toward zero.
    for (Fixed f : {1, -1, 0x10000, 0x5555, -0x123456, 0x00FFFFFF, 0x7FFFFFFF, int32_t(0x80000000)}) {
        double exact = value(f), got = fixedToFloat(f);
        EXPECT_LE(std::fabs(got), std::fabs(exact)) << f;
        EXPECT_NEAR(got, exact, std::fabs(exact) * 1.2e-7) << f;
    }
    EXPECT_EQ(fixedToFloat(0), 0.0f);
    EXPECT_EQ(fixedToFloat(0x7FFFFF), float(0x7FFFFF / 65536.0));
}

TEST(RasterFixedTest, MultiplyRoundsDown) {
    EXPECT_EQ(fixedMul(3, 0x8000), 1);   // 1.5 units
    EXPECT_EQ(fixedMul(-3, 0x8000), -2); // -1.5 units
    EXPECT_EQ(fixedMul(0x10000, -7), -7);
    EXPECT_EQ(fixedMul(0x30000, 0x5555), 0xFFFF);
}

TEST(RasterFixedTest, DivisionStatusesAndExactQuotients) {
    int32_t status = -1;
    EXPECT_EQ(fixedDivStatus(0x10000, 0x30000, &status), 0x5555);
    EXPECT_EQ(status, kDivisionOk);
    EXPECT_EQ(fixedDivStatus(0x10000, 0, &status), 0);
    EXPECT_EQ(status, kDivisionByZero);
    EXPECT_EQ(fixedDivStatus(0, 0x1234, &status), 0);
    EXPECT_EQ(status, kDivisionOk);
    // 65536.0 (2^32 units) and more do not fit.
    EXPECT_EQ(fixedDivStatus(0x10000000, 0x1000, &status), 0);
    EXPECT_EQ(status, kDivisionOverflow);
    EXPECT_EQ(fixedDivStatus(1, 0x7FFFFFFF, &status), 0);
    EXPECT_EQ(status, kDivisionUnderflow);
    EXPECT_EQ(fixedDivStatus(-0x12345, -0x10000, &status), 0x12345);
    EXPECT_EQ(fixedDivStatus(0x12345, -0x10000, &status), -0x12345);

    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> any(INT32_MIN + 1, INT32_MAX);
    for (int i = 0; i < 20000; ++i) {
        int32_t a = any(rng) >> (rng() % 31), b = any(rng) >> (rng() % 31);
        if (b == 0) continue;
        int64_t exact = (int64_t(a) * 65536) / b; // truncates toward zero
        Fixed got = fixedDivStatus(a, b, &status);
        if (exact > INT32_MAX || exact < -INT32_MAX) {
            EXPECT_EQ(status, kDivisionOverflow) << a << " / " << b;
        } else if (exact == 0) {
            EXPECT_EQ(status, a == 0 ? kDivisionOk : kDivisionUnderflow) << a << " / " << b;
        } else {
            ASSERT_EQ(got, exact) << a << " / " << b;
            ASSERT_EQ(status, kDivisionOk);
        }
    }
}

TEST(RasterFixedTest, RootsAgreeWithDouble) {
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        uint32_t v = (rng() & 0x7FFFFFFF) >> (rng() % 31);
        if (v == 0) continue;
        double x = v / 65536.0;
        EXPECT_NEAR(value(fixedSqrt(Fixed(v))), std::sqrt(x), std::sqrt(x) * 1e-7 + 2.0 / 65536) << v;
        EXPECT_NEAR(value(fixedRsqrt(Fixed(v))), 1 / std::sqrt(x), 1 / std::sqrt(x) * 1e-5 + 2.0 / 65536)
            << v;
        double x8 = v / 256.0;
        EXPECT_NEAR(value(fixedSqrt8(v)), std::sqrt(x8), std::sqrt(x8) * 1e-7 + 2.0 / 65536) << v;
        EXPECT_NEAR(value(fixedRsqrt8(v)), 1 / std::sqrt(x8), 1 / std::sqrt(x8) * 1e-5 + 2.0 / 65536) << v;
    }
    for (int i = 0; i < 20000; ++i) {
        uint64_t v = (uint64_t(rng()) << 30 | rng()) >> (rng() % 62);
        uint64_t r = uint64_t(fixedSqrtWide(v));
        ASSERT_TRUE(r * r <= v && (r + 1) * (r + 1) > v) << v;
    }
    EXPECT_EQ(fixedSqrtWide(uint64_t(3) << 32), Fixed(std::sqrt(3.0) * 65536));
    EXPECT_EQ(fixedSqrt(0), 0);
    EXPECT_EQ(fixedSqrt(4 * 65536), 2 * 65536);
    EXPECT_EQ(fixedSqrt8(256), 65536);
}

TEST(RasterFixedTest, NormalizeVector) {
    Fixed x = 99, y = 99;
    EXPECT_EQ(normalizeVector(0, 0, &x, &y), 0);
    EXPECT_EQ(x, 99);
    EXPECT_EQ(normalizeVector(0, -5 * 65536, &x, &y), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, -65536);
    normalizeVector(3 * 65536, 4 * 65536, &x, &y);
    EXPECT_NEAR(x, 0.6 * 65536, 1);
    EXPECT_NEAR(y, 0.8 * 65536, 1);
    std::mt19937 rng(3);
    for (int i = 0; i < 5000; ++i) {
        Fixed a = Fixed(rng()) >> (rng() % 30), b = Fixed(rng()) >> (rng() % 30);
        if (!normalizeVector(a, b, &x, &y)) continue;
        double len = std::hypot(double(a), double(b));
        ASSERT_NEAR(x, a / len * 65536, 2) << a << "," << b;
        ASSERT_NEAR(y, b / len * 65536, 2) << a << "," << b;
    }
}

TEST(RasterFixedTest, SineAndCosineFollowTheTable) {
    EXPECT_NEAR(fixedSin(102943), 65536, 2);
    EXPECT_NEAR(fixedSin(-102943), -65536, 2);
    EXPECT_EQ(fixedCos(0), 65536);
    for (Fixed a = -900000; a <= 900000; a += 977) {
        EXPECT_NEAR(fixedSin(a), 65536 * std::sin(a / 65536.0), 6) << a;
        EXPECT_NEAR(fixedCos(a), 65536 * std::cos(a / 65536.0), 6) << a;
    }
}

// x^y = 2^(y log2 x) through the two quadratic approximations, in double.
double approximatePow(double x, double y) {
    int e = int(std::floor(std::log2(x)));
    double m = x / std::ldexp(1.0, e) - 1;
    double z = y * (e + m + (m - m * m) * 22715 / 65536);
    double n = std::floor(z), g = z - n;
    return std::ldexp(1 + g - (g - g * g) * 22263 / 65536, int(n));
}

TEST(RasterFixedTest, PowerApproximation) {
    EXPECT_EQ(fixedPow(0x8000, 2 * 65536), 0x4000);
    EXPECT_EQ(fixedPow(0, 65536), 0);
    for (uint32_t x = 256; x < 65536; x += 1021) {
        for (double y : {0.5, 1.0, 1.8, 2.2}) {
            double got = value(fixedPow(x, Fixed(y * 65536)));
            EXPECT_NEAR(got, approximatePow(x / 65536.0, y), 2e-4) << x << "^" << y;
            EXPECT_NEAR(got, std::pow(x / 65536.0, y), 0.012) << x << "^" << y; // the curves' own error
        }
    }
}

TEST(RasterFixedTest, TablesFollowTheirFormulas) {
    for (int n = 1; n < 512; ++n) EXPECT_EQ(smallReciprocal(n), 65536 / n);
    EXPECT_EQ(smallReciprocal(0), 0);
    // The curve segment counts step up where sqrt(5 L) passes a whole number.
    struct Step {
        int32_t bend, segments;
    } steps[] = {{0, 1},   {15, 1},   {16, 2},   {167, 2},  {168, 3},  {831, 3},
                 {832, 4}, {2623, 4}, {2624, 5}, {6399, 5}, {6400, 6}, {8191, 6}};
    for (const Step& s : steps) EXPECT_EQ(curveSegmentsForBend(s.bend), s.segments) << s.bend;
    for (int32_t u = 0; u <= 8191; u += 8) {
        double l = std::sqrt(u / 256.0);
        EXPECT_EQ(curveSegmentsForBend(u), int32_t(std::floor(std::sqrt(5 * l))) + 1) << u;
    }
}

} // namespace
} // namespace cinnabar
