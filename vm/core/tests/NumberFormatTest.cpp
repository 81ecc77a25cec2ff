#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "vm/core/NumberUtils.h"

using qvmplus::ConversionCompat;
using qvmplus::NumberUtils;

namespace {

std::string text(double value, int32_t mode = 0, int32_t precision = 15, ConversionCompat compat = {}) {
    char buffer[NumberUtils::kDoubleToStringBufferSize];
    int32_t length = NumberUtils::doubleToChars(value, mode, precision, buffer, compat);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(buffer));
    return std::string(buffer, static_cast<size_t>(length));
}

std::string radix(double value, int32_t r) {
    char buffer[NumberUtils::kRadixBufferSize];
    int32_t length = NumberUtils::doubleToRadixChars(value, r, buffer);
    return length < 0 ? "(none)" : std::string(buffer, static_cast<size_t>(length));
}

const ConversionCompat kLegacy = ConversionCompat::forContentVersion(5);

struct Case {
    double value;
    int32_t mode;
    int32_t precision;
    const char* expected;
};

TEST(NumberFormat, ShortestTexts) {
    const Case cases[] = {
        {123.456, 0, 15, "123.456"},
        {0.1, 0, 15, "0.1"},
        {0.1 + 0.2, 0, 15, "0.30000000000000004"},
        {1e21, 0, 15, "1e+21"},
        {1e20, 0, 15, "100000000000000000000"},
        {1e-6, 0, 15, "0.000001"},
        {1e-7, 0, 15, "1e-7"},
        {1.5e-7, 0, 15, "1.5e-7"},
        {1.234e-6, 0, 15, "0.000001234"},
        {-0.0, 0, 15, "0"},
        {-2147483648.0, 0, 15, "-2147483648"},
        {3000000000.0, 0, 15, "3000000000"},
        {9007199254740994.0, 0, 15, "9007199254740994"},
        {std::numeric_limits<double>::max(), 0, 15, "1.79769313486231e+308"},
        {-1.2345678901234567e25, 0, 15, "-1.23456789012345e+25"},
        {std::numeric_limits<double>::denorm_min(), 0, 15, "4.9406564584124654e-324"},
        {std::numeric_limits<double>::infinity(), 0, 15, "Infinity"},
        {-std::numeric_limits<double>::infinity(), 2, 5, "-Infinity"},
        {std::nan(""), 3, 2, "NaN"},
        // Two shortest candidates equally near: the upper one.
        {3.21860504150390625, 0, 15, "3.2186050415039063"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.value, c.mode, c.precision), c.expected) << c.value;
}

TEST(NumberFormat, FixedPrecisionAndExponentialModes) {
    const Case cases[] = {
        {123.456, 1, 2, "123.46"},
        {1.005, 1, 2, "1.00"},
        {2.5, 1, 0, "3"},
        {-1.5, 1, 0, "-2"},
        {0.999, 1, 2, "1.00"},
        {99.99, 1, 1, "100.0"},
        {-0.0, 1, 2, "0.00"},
        {1e21, 1, 2, "1000000000000000000000.00"},
        {0.5, 1, 0, "0"},
        {0.0009, 1, 3, "0.000"},
        {0.096, 1, 1, "0.0"},
        {0.5, 1, 1, "0.5"},
        {0.0015, 1, 3, "0.002"},
        {-0.0009, 1, 3, "-0.000"},
        // Rounding uses the exact value: 1.45 lies below the midpoint.
        {1.45, 1, 1, "1.4"},
        {123.456, 2, 4, "123.5"},
        {123.456, 2, 2, "1.2e+2"},
        {0.000123, 2, 2, "0.00012"},
        {96, 2, 1, "1e+2"},
        {9.6, 2, 1, "10"},
        {99.99, 2, 3, "100.0"},
        {999000, 2, 2, "1.0e+6"},
        {999999, 2, 3, "1.00e+6"},
        {0, 2, 3, "0.00"},
        {0, 2, 1, "0"},
        {123.456, 3, 2, "1.23e+2"},
        {99.99, 3, 1, "9.9e+1"},
        {1.256, 3, 1, "1.2"},
        {5, 3, 2, "5.00"},
        {0, 3, 2, "0.00e+0"},
        {0, 3, 0, "0e+0"},
        {-0.00015, 3, 1, "-1.4e-4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.value, c.mode, c.precision), c.expected)
            << c.value << " mode " << c.mode << " P " << c.precision;
    }
}

TEST(NumberFormat, LegacyFixedRoundsByFirstSignificantDigit) {
    EXPECT_EQ(text(0.5, 1, 0, kLegacy), "1.");
    EXPECT_EQ(text(0.0009, 1, 3, kLegacy), "0.001");
    EXPECT_EQ(text(0.00009, 1, 3, kLegacy), "0.001");
    EXPECT_EQ(text(0.3, 1, 0, kLegacy), "0.");
    EXPECT_EQ(text(2.5, 1, 0, kLegacy), "3");
}

TEST(NumberFormat, LongestTextsFitTheBuffer) {
    double big = std::numeric_limits<double>::max();
    std::string fixed = text(-big, 1, 20);
    EXPECT_EQ(fixed.size(), 331u);
    EXPECT_EQ(fixed.substr(0, 20), "-1797693134862315708");
    EXPECT_EQ(fixed.substr(fixed.size() - 21), ".00000000000000000000");
    std::string tiny = text(std::numeric_limits<double>::denorm_min(), 2, 21);
    EXPECT_EQ(tiny, "0." + std::string(323, '0') + "494065645841246544177");
    EXPECT_EQ(text(-big, 3, 20), "-1.79769313486231570814e+308");
}

TEST(NumberFormat, OutOfRangeModeOrPrecisionIsRefused) {
    char buffer[NumberUtils::kDoubleToStringBufferSize];
    const int32_t refused[][2] = {{1, 21}, {1, -1}, {2, 0}, {2, 22}, {3, 21}, {4, 2}, {-1, 15}, {1, 100000}};
    for (const auto& r : refused) {
        EXPECT_EQ(NumberUtils::doubleToChars(1e300, r[0], r[1], buffer), -1) << r[0] << " " << r[1];
        EXPECT_EQ(buffer[0], 0);
    }
    EXPECT_EQ(text(1.5, 0, 1000), "1.5");
}

TEST(NumberFormat, RadixTexts) {
    EXPECT_EQ(radix(255, 16), "ff");
    EXPECT_EQ(radix(-255.9, 2), "-11111111");
    EXPECT_EQ(radix(-0.5, 7), "0");
    EXPECT_EQ(radix(35, 36), "z");
    EXPECT_EQ(radix(255, 1), "(none)");
    EXPECT_EQ(radix(255, 37), "(none)");
    // Exact digits far beyond 2^53, where double arithmetic would not be.
    EXPECT_EQ(radix(1e21, 15), "a239d1968b3791646a");
    EXPECT_EQ(radix(std::ldexp(1.0, 70), 10), "1180591620717411303424");
    EXPECT_EQ(radix(std::numeric_limits<double>::max(), 2), std::string(53, '1') + std::string(971, '0'));
    EXPECT_EQ(radix(std::numeric_limits<double>::infinity(), 16), "Infinity");
    EXPECT_EQ(radix(std::nan(""), 16), "NaN");
}

} // namespace
