#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "vm/core/NumberUtils.h"
#include "vm/core/tests/SameDouble.h"

using qvmplus::NumberUtils;

namespace {

using namespace qvmplus::testing;

TEST(NumberUtils, Classification) {
    EXPECT_TRUE(NumberUtils::isNaN(kNaN));
    EXPECT_TRUE(NumberUtils::isNaN(-kNaN));
    EXPECT_FALSE(NumberUtils::isNaN(kInf));
    EXPECT_TRUE(NumberUtils::isNaN(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(NumberUtils::isInfinite(kInf), 1);
    EXPECT_EQ(NumberUtils::isInfinite(-kInf), -1);
    EXPECT_EQ(NumberUtils::isInfinite(kNaN), 0);
    EXPECT_EQ(NumberUtils::isInfinite(-std::numeric_limits<float>::infinity()), -1);
    EXPECT_TRUE(NumberUtils::isNegativeZero(-0.0));
    EXPECT_FALSE(NumberUtils::isNegativeZero(0.0));
    EXPECT_TRUE(NumberUtils::isNegativeZero(-0.0f));
    EXPECT_TRUE(NumberUtils::numbersEqual(0.0, -0.0));
    EXPECT_FALSE(NumberUtils::numbersEqual(kNaN, kNaN));
}

TEST(NumberUtils, MinMaxFloat) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(NumberUtils::minFloat(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(NumberUtils::maxFloat(1.0f, nan)));
    EXPECT_TRUE(std::signbit(NumberUtils::minFloat(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(NumberUtils::maxFloat(-0.0f, 0.0f)));
    EXPECT_EQ(NumberUtils::minFloat(2.0f, -3.0f), -3.0f);
    EXPECT_EQ(NumberUtils::maxFloat(2.0f, -3.0f), 2.0f);
}

TEST(NumberUtils, ToIntegral) {
    const double cases[][2] = {{kNaN, 0},     {-0.0, -0.0},   {-0.5, -0.0},
                               {2.9, 2},      {-2.9, -2},     {3e9, 3e9},
                               {kInf, kInf},  {-kInf, -kInf}, {-2147483648.5, -2147483648.0},
                               {1e300, 1e300}};
    for (const auto& c : cases) EXPECT_TRUE(same(NumberUtils::toIntegral(c[0]), c[1])) << c[0];
}

TEST(NumberUtils, Pow) {
    const double cases[][3] = {
        {kNaN, 0, 1},
        {2, kNaN, kNaN},
        {1, kInf, kNaN},
        {-1, -kInf, kNaN},
        {0.5, kInf, 0},
        {0.5, -kInf, kInf},
        {kNaN, kInf, kInf},
        {kNaN, -kInf, 0},
        {-8, 1.0 / 3, kNaN},
        {-2, 3, -8},
        {-kInf, -2, 0},
        {-kInf, -3, -0.0},
        {-kInf, 3, -kInf},
        {-kInf, 2, kInf},
        {kInf, -1, 0},
        {0, -1, kInf},
        {-0.0, -1, -kInf},
        {-0.0, -0.5, kInf},
        {-0.0, 0.5, 0},
        {2, -1074, std::ldexp(1.0, -1074)},
        {2, -2147483648.0, 0},
        {2, 10, 1024},
        {10, -2, 0.01},
        {kNaN, 3, kNaN},
        {-kInf, 2.5, kInf},
        {-kInf, 0.5, kInf},
        {kInf, 0.5, kInf},
        {-kInf, -2.5, 0},
        {-2, 4294967296.0, std::pow(2.0, 4294967296.0)},
        {-0.0, 3e9 + 1, -0.0},
        {4, 0.5, 2},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(same(NumberUtils::pow(c[0], c[1]), c[2])) << "pow(" << c[0] << ", " << c[1] << ")";
    }
    EXPECT_EQ(NumberUtils::pow(2.0f, 3.0f), 8.0f);
}

TEST(NumberUtils, SmallHelpers) {
    EXPECT_EQ(NumberUtils::scaleByPowerOfTen(3, 1.5), 1500);
    EXPECT_EQ(NumberUtils::scaleByPowerOfTen(-2, 150), 1.5);
    double d = 3.25;
    EXPECT_EQ(NumberUtils::takeDigit(&d), 3);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(NumberUtils::roundToInt(2.5), 3);
    EXPECT_EQ(NumberUtils::roundToInt(-2.5), -3);
    EXPECT_EQ(NumberUtils::roundToInt(-2.4), -2);
    EXPECT_EQ(NumberUtils::roundToInt(kNaN), INT32_MIN);
    EXPECT_EQ(NumberUtils::roundToInt(1e10), INT32_MIN);
    const int32_t powers[][2] = {{0, 2}, {2, 2}, {3, 4}, {1024, 1024}, {1025, 2048}, {1 << 30, 1 << 30}};
    for (const auto& p : powers) EXPECT_EQ(NumberUtils::nextPowerOfTwo(p[0]), p[1]) << p[0];
}

TEST(NumberUtils, IntegerToChars) {
    struct Case {
        int32_t value;
        int32_t radix;
        bool isUnsigned;
        const char* expected;
    } const cases[] = {
        {0, 10, false, "0"},
        {255, 16, false, "ff"},
        {-1, 10, true, "4294967295"},
        {-1, 10, false, "-1"},
        {INT32_MIN, 10, false, "-2147483648"},
        {INT32_MIN, 16, true, "80000000"},
        {-1, 2, true, "11111111111111111111111111111111"},
        {-35, 36, false, "-z"},
        {INT32_MAX, 10, false, "2147483647"},
    };
    for (const Case& c : cases) {
        char buffer[65];
        int32_t length = sizeof buffer;
        const char* text = NumberUtils::integerToChars(c.value, buffer, &length, c.radix, c.isUnsigned);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.expected);
        EXPECT_EQ(length, static_cast<int32_t>(std::string(c.expected).size()));
    }
    char buffer[12];
    int32_t length = sizeof buffer;
    EXPECT_EQ(NumberUtils::integerToChars(5, buffer, &length, 1, false), nullptr);
    length = 11;
    EXPECT_EQ(NumberUtils::integerToChars(INT32_MIN, buffer, &length, 10, false), nullptr);
    length = 4;
    EXPECT_EQ(NumberUtils::integerToChars(-123, buffer, &length, 10, false), nullptr);
    length = 4;
    EXPECT_EQ(NumberUtils::integerToChars(1234, buffer, &length, 10, false), nullptr);
}

} // namespace
