#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "vm/core/DigitGenerator.h"

using qvmplus::DigitGenerator;

namespace {

std::string exactShortest(double v, int32_t* k) {
    DigitGenerator g(v, false);
    *k = g.decimalExponent;
    std::string digits;
    while (!g.finished) digits.push_back(static_cast<char>('0' + g.nextDigit()));
    return digits;
}

TEST(DigitGenerator, ExactModeGivesTheFullExpansion) {
    DigitGenerator g(0.1, true);
    std::string digits;
    while (!g.finished) digits.push_back(static_cast<char>('0' + g.nextDigit()));
    EXPECT_EQ(g.decimalExponent, 0);
    EXPECT_EQ(digits, "1000000000000000055511151231257827021181583404541015625");
    EXPECT_EQ(g.nextDigit(), -1);
}

TEST(DigitGenerator, FastPathAgreesWithTheExactGenerator) {
    std::mt19937_64 random(1234);
    int fallbacks = 0;
    const int total = 200000;
    for (int i = 0; i < total; ++i) {
        double v;
        if (i % 2) {
            uint64_t bits = random() & 0x7FFFFFFFFFFFFFFFull;
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isnormal(v)) continue;
        } else {
            v = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60));
            if (v == 0) continue;
        }
        char digits[32];
        int32_t length = 0, k = 0;
        if (!DigitGenerator::fastShortest(v, digits, &length, &k)) {
            ++fallbacks;
            continue;
        }
        int32_t exactK = 0;
        ASSERT_EQ(std::string(digits, static_cast<size_t>(length)), exactShortest(v, &exactK)) << v;
        ASSERT_EQ(k, exactK) << v;
    }
    // The fast path decides nearly everything itself.
    EXPECT_LT(fallbacks, total / 50);
}

TEST(DigitGenerator, FastPathLeavesTiesAndSubnormalsToTheExactGenerator) {
    char digits[32];
    int32_t length, k;
    // Exactly halfway between 3.2186050415039062 and ...063.
    EXPECT_FALSE(DigitGenerator::fastShortest(3.21860504150390625, digits, &length, &k));
    EXPECT_FALSE(DigitGenerator::fastShortest(5e-324, digits, &length, &k));
    ASSERT_TRUE(DigitGenerator::fastShortest(0.3, digits, &length, &k));
    EXPECT_EQ(std::string(digits, static_cast<size_t>(length)), "3");
    EXPECT_EQ(k, 0);
}

} // namespace
