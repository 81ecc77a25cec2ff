#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "vm/core/NumberUtils.h"
#include "vm/core/tests/SameDouble.h"

using qvmplus::ConversionCompat;
using qvmplus::NumberUtils;

namespace {

using namespace qvmplus::testing;

double parseFloat(std::string_view s, ConversionCompat compat = {}) {
    double value;
    return NumberUtils::stringToDouble(s, &value, false, compat) ? value : kNaN;
}

std::u16string widen(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

struct TextCase {
    const char* text;
    double expected;
};

TEST(NumberParse, StringToNumber) {
    const TextCase cases[] = {
        {"", 0},
        {"   ", 0},
        {" 12 ", 12},
        {"12abc", kNaN},
        {"0x1F", 31},
        {"-0x1F", -31},
        {"1e5", 100000},
        {"1E-5", 0.00001},
        {".5", 0.5},
        {"5.", 5},
        {".", kNaN},
        {"1e", 1},
        {"1e+", kNaN},
        {"1e-", kNaN},
        {"1e- ", 1},
        {"Infinity", kInf},
        {"-Infinity", -kInf},
        {"infinity", kNaN},
        {"Infinity x", kInf},
        {"Infinityx", kNaN},
        {"- Infinity", -kInf},
        {".Infinity", kNaN},
        {"010", 10},
        {"-0", -0.0},
        {"1e400", kInf},
        {"1e-400", 0},
        {"12345678901234567890e400", kInf},
        {"1e99999999999", kInf},
        {"1e-99999999999", 0},
        {"0e99999999999", 0},
        {"-1e-99999999999", -0.0},
        {"0x", kNaN},
        {"+", kNaN},
        {"1.2.3", kNaN},
        {"\t\n\v\f\r 7", 7},
        {"2.2250738585072011e-308", 2.225073858507201e-308},
        {"2.4703282292062328e-324", 4.9406564584124654e-324},
        {"2.4703282292062327e-324", 0},
        {"1.7976931348623158e308", std::numeric_limits<double>::max()},
        {"1.7976931348623159e308", kInf},
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740993.0000000000000000001", 9007199254740994.0},
    };
    for (const TextCase& c : cases) {
        EXPECT_TRUE(same(NumberUtils::toNumber(std::string_view(c.text)), c.expected))
            << '"' << c.text << '"';
        EXPECT_TRUE(same(NumberUtils::toNumber(std::u16string_view(widen(c.text))), c.expected)) << c.text;
    }
}

TEST(NumberParse, LenientDecimal) {
    const TextCase cases[] = {
        {"12abc", 12},
        {"1.5e3.7", 1500},
        {"   ", kNaN},
        {"", kNaN},
        {"1.2.3", 1.2},
        {"1..2", 1},
        {"1e+", kNaN},
        {"1e+x", 1},
        {"-.5e1px", -5},
        {"Infinityx", kNaN},
        {"+Infinity\tjunk", kInf},
    };
    for (const TextCase& c : cases) EXPECT_TRUE(same(parseFloat(c.text), c.expected)) << '"' << c.text << '"';
    ConversionCompat legacy = ConversionCompat::forContentVersion(1);
    EXPECT_TRUE(same(parseFloat("1.2.3", legacy), 12.3));
    EXPECT_TRUE(same(parseFloat("1..2", legacy), 1.2));
    EXPECT_TRUE(same(parseFloat("1.5e3.7", legacy), 1500));
}

TEST(NumberParse, WhiteSpaceSetAndSixteenBitText) {
    EXPECT_TRUE(same(NumberUtils::toNumber(std::u16string_view(u"\u2000\u200b12\u3000\u205f")), 12));
    EXPECT_TRUE(same(NumberUtils::toNumber(std::u16string_view(u"\u2028-3.5\u2029")), -3.5));
    EXPECT_TRUE(same(NumberUtils::toNumber(std::u16string_view(u"\u00a012")), kNaN));
    EXPECT_TRUE(same(NumberUtils::toNumber(std::u16string_view(u"12\ufeff")), kNaN));
    EXPECT_TRUE(same(NumberUtils::toNumber(std::string_view("\xa0"
                                                            "12")),
                     kNaN));
    EXPECT_TRUE(same(NumberUtils::toNumber(std::u16string_view(u"\uff11")), kNaN));
}

TEST(NumberParse, CodeUnitZeroEndsDecimalText) {
    EXPECT_TRUE(same(NumberUtils::toNumber(std::string_view("1.5\0"
                                                            "e3",
                                                            6)),
                     1.5));
    EXPECT_TRUE(same(NumberUtils::toNumber(std::u16string_view(u"12\0"
                                                               "34",
                                                               5)),
                     12));
    EXPECT_TRUE(same(NumberUtils::toNumber(std::string_view("\0"
                                                            "5",
                                                            2)),
                     0));
}

TEST(NumberParse, ParseIntegral) {
    struct Case {
        const char* text;
        int32_t radix;
        double expected;
    } const cases[] = {
        {"ff", 16, 255},
        {"1e5", 0, 1},
        {"0x10", 0, 16},
        {"0x10", 10, 0},
        {"0x10", 16, 16},
        {"12", 1, kNaN},
        {"12", 37, kNaN},
        {"z", 36, 35},
        {" -12px", 0, -12},
        {"010", 0, 10},
        {"0x", 16, kNaN},
        {"", 10, kNaN},
        {"-", 10, kNaN},
        {"-0", 10, -0.0},
        {"0xg", 0, kNaN},
        {"11", 2, 3},
        // Exactly rounded in power-of-two radices, ties to even.
        {"0x20000000000001", 0, 9007199254740992.0},
        {"0x20000000000003", 0, 9007199254740996.0},
        {"0x200000000000011", 0, 144115188075855904.0},
        {"0x1fffffffffffff800", 0, 36893488147419103232.0},
        {"11111111111111111111111111111111111111111111111111111111", 2, 72057594037927936.0},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(same(NumberUtils::parseIntegral(std::string_view(c.text), c.radix, false), c.expected))
            << c.text << " radix " << c.radix;
    }
    EXPECT_TRUE(same(NumberUtils::parseIntegral(std::string_view("12 "), 10, true), 12));
    EXPECT_TRUE(same(NumberUtils::parseIntegral(std::string_view("12 x"), 10, true), kNaN));
    std::string longHex = "0x" + std::string(300, 'f');
    EXPECT_TRUE(same(NumberUtils::parseIntegral(std::string_view(longHex), 0, false), kInf));
}

TEST(NumberParse, DigitStringsOfAnyLengthRoundCorrectly) {
    // The C library's conversion is correctly rounded: it is the reference here.
    std::srand(7);
    for (int round = 0; round < 40; ++round) {
        std::string digits;
        int length = round < 20 ? 10000 : 200 + round * 37;
        for (int i = 0; i < length; ++i) digits.push_back(static_cast<char>('0' + std::rand() % 10));
        const std::string texts[] = {
            digits,
            "0." + digits,
            digits.substr(0, 17) + "." + digits + "e-" + std::to_string(round * 9),
            "0." + std::string(static_cast<size_t>(300 + round), '0') + digits,
        };
        for (const std::string& t : texts) {
            EXPECT_TRUE(same(NumberUtils::toNumber(std::string_view(t)), std::strtod(t.c_str(), nullptr)))
                << t.substr(0, 60);
        }
    }
    // A midpoint between two doubles followed by 10,000 zeros is a tie (to
    // even); one more non-zero digit anywhere decides upwards.
    std::string mid = "9007199254740993";
    EXPECT_TRUE(same(NumberUtils::toNumber(std::string_view(mid + "." + std::string(10000, '0'))),
                     9007199254740992.0));
    EXPECT_TRUE(same(NumberUtils::toNumber(std::string_view(mid + "." + std::string(10000, '0') + "1")),
                     9007199254740994.0));
}

TEST(NumberParse, ReadSign) {
    bool negative = false;
    EXPECT_EQ(NumberUtils::readSign(std::string_view("-5"), 0, &negative), 1);
    EXPECT_TRUE(negative);
    negative = false;
    EXPECT_EQ(NumberUtils::readSign(std::string_view("+5"), 0, &negative), 1);
    EXPECT_FALSE(negative);
    EXPECT_EQ(NumberUtils::readSign(std::u16string_view(u"5-"), 0, &negative), 0);
    EXPECT_EQ(NumberUtils::readSign(std::u16string_view(u"5-"), 2, &negative), 2);
    EXPECT_FALSE(negative);
}

} // namespace
