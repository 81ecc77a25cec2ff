// The C-string functions and the number functions beside them: folding and
// case-insensitive comparison, prefixes, searching, heap copies, decimal and
// hexadecimal texts, the arc tangent, the generator, and
// the legacy integer texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/PlayerMath.h"
#include "player/foundation/TRandomFast.h"

namespace player {
namespace {

TEST(CStringUtilsTest, FoldingTouchesOnlyAsciiLetters) {
    for (int b = 0; b < 256; ++b) {
        bool upper = b >= 'A' && b <= 'Z', lower = b >= 'a' && b <= 'z';
        EXPECT_EQ(foldLower(uint8_t(b)), upper ? b + 32 : b);
        EXPECT_EQ(foldUpper(uint8_t(b)), lower ? b - 32 : b);
    }
    EXPECT_EQ(compareNoCase("Hello", "hELLO"), 0);
    EXPECT_LT(compareNoCase("abc", "ABD"), 0);
    EXPECT_EQ(compareNoCase("a", "ab"), -'b');
    EXPECT_EQ(compareNoCase("\xC9", "\xE9"), 0xC9 - 0xE9); // bytes above 0x7F never fold
    EXPECT_EQ(compareNoCaseN("abcX", "ABCy", 3), 0);
    EXPECT_EQ(compareNoCaseN("x", "y", 0), 0);
    EXPECT_TRUE(equalsNoCase("Content-Type", "content-type"));
    EXPECT_FALSE(equalsNoCase(nullptr, "x"));
    EXPECT_TRUE(stringsEqualMode("Key", "Key", 1));
    EXPECT_FALSE(stringsEqualMode("Key", "key", 1));
    EXPECT_TRUE(stringsEqualMode("Key", "key", 0));
    EXPECT_FALSE(stringsEqualMode("a", nullptr, 0));
}

TEST(CStringUtilsTest, PrefixesAndSearches) {
    const char* text = "Encoding=x";
    EXPECT_EQ(matchPrefixNoCase(text, "encoding="), text + 9);
    EXPECT_EQ(matchPrefix(text, "encoding="), nullptr);
    EXPECT_EQ(matchPrefix(text, "Enc"), text + 3);
    EXPECT_EQ(matchPrefix(text, ""), text);
    EXPECT_EQ(matchPrefix(nullptr, "a"), nullptr);
    EXPECT_EQ(matchPrefixNoCase("ab", "abc"), nullptr);
    const char16_t* wide = u"HTTP/1.1";
    EXPECT_EQ(matchPrefix16(wide, "HTTP/"), wide + 5);
    EXPECT_EQ(matchPrefixNoCase16(wide, "http/"), wide + 5);
    EXPECT_EQ(matchPrefix16(wide, "http/"), nullptr);

    const char* path = "a/b/c";
    EXPECT_EQ(findChar(path, '/'), path + 1);
    EXPECT_EQ(findChar(path, 0), nullptr);
    EXPECT_EQ(indexOfChar(path, 'c'), 4);
    EXPECT_EQ(indexOfChar(path, 'z'), -1);
    EXPECT_EQ(findLastChar(path, '/'), path + 3);
    EXPECT_EQ(findLastChar("", '/'), nullptr);
    EXPECT_EQ(findSubstring(path, "b/"), path + 2);
    EXPECT_EQ(findSubstring(path, ""), path);
    EXPECT_EQ(findSubstring(path, nullptr), path);
    EXPECT_EQ(findSubstring(path, "zz"), nullptr);
}

TEST(CStringUtilsTest, HeapCopiesAndNumberTexts) {
    char* dup = heapStrDup("abc");
    char* part = heapStrNDup("abcdef", 2);
    char* joined = heapStrConcat("ab", "cd");
    EXPECT_STREQ(dup, "abc");
    EXPECT_STREQ(part, "ab");
    EXPECT_STREQ(joined, "abcd");
    HXgc::systemFree(dup);
    HXgc::systemFree(part);
    HXgc::systemFree(joined);
    EXPECT_EQ(heapStrDup(nullptr), nullptr);
    EXPECT_EQ(heapStrConcat("a", nullptr), nullptr);

    struct Case {
        const char* text;
        int value;
    } cases[] = {{"123", 123}, {"-45x", -45}, {" 7", 0}, {"+7", 0}, {"4294967297", 1}, {"", 0}, {"-", 0}};
    for (const Case& c : cases) EXPECT_EQ(parseDecimalInt(c.text), c.value) << c.text;
    EXPECT_EQ(parseDecimalInt16(u"-12;"), -12);

    EXPECT_EQ(hexDigitUpper(0x1C), 'C');
    EXPECT_EQ(hexDigitValue('f'), 15);
    EXPECT_EQ(hexDigitValue('G'), -1);
    EXPECT_TRUE(isHexDigit('A'));
    uint8_t byte = 0;
    EXPECT_EQ(parseHexByte('g', '0', &byte), 0);
    EXPECT_EQ(parseHexByte('4', 'z', &byte), 1);
    EXPECT_EQ(parseHexByte('4', 'a', &byte), 2);
    EXPECT_EQ(byte, 0x4A);
}

TEST(PlayerMathTest, ConstantsAndRounding) {
    double nan = doubleNaN();
    uint64_t bits;
    std::memcpy(&bits, &nan, sizeof bits);
    EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
    EXPECT_TRUE(isNaNBits(nan));
    EXPECT_FALSE(isNaNBits(doublePositiveInfinity()));
    EXPECT_EQ(infinitySign(doublePositiveInfinity()), 1);
    EXPECT_EQ(infinitySign(-doublePositiveInfinity()), -1);
    EXPECT_EQ(infinitySign(1e308), 0);
    EXPECT_TRUE(std::isnan(safeFmod(5, 0)));
    EXPECT_EQ(safeFmod(5.5, 2), 1.5);
    EXPECT_EQ(truncateTowardZero(-2.5), -2);
    EXPECT_EQ(truncateTowardZero(2.5), 2);
    EXPECT_EQ(roundHalfUp(-2.5), -2);
    EXPECT_EQ(roundHalfUp(2.5), 3);
    EXPECT_EQ(roundUpPowerOfTwo(0), 2);
    EXPECT_EQ(roundUpPowerOfTwo(5), 8);
    EXPECT_EQ(roundUpPowerOfTwo(64), 64);
}

TEST(PlayerMathTest, FixedPointArcTangent) {
    EXPECT_EQ(fixedAtanDegrees(65536, 16, 16), 0x2D0000); // exactly 45 degrees
    EXPECT_EQ(fixedAtanDegrees(0, 16, 16), 0);
    EXPECT_EQ(fixedAtan2Degrees(0, 0, 16, 16), 0x5A0000);
    EXPECT_EQ(fixedAtan2Degrees(-5, 0, 16, 16), -0x5A0000);
    EXPECT_EQ(fixedAtan2Degrees(0, -65536, 16, 16), 0xB40000);
    EXPECT_EQ(fixedAtan2Degrees(-65536, -65536, 16, 16), -135 * 65536);
    EXPECT_EQ(fixedAtan2Degrees(65536, 65536, 16, 16), 45 * 65536);
    // An axis-aligned direction at every precision is the polynomial's value
    // at 0, as any other ratio's is its value there.
    for (int inBits : {8, 16, 24})
        for (int outBits = 0; outBits < 32; ++outBits)
            EXPECT_EQ(fixedAtan2Degrees(0, 5 << 8, inBits, outBits), fixedAtanDegrees(0, inBits, outBits))
                << inBits << " " << outBits;
    // Against the C library over the circle, within a few thousandths of a
    // degree, and odd in y.
    for (int degrees = -179; degrees <= 180; degrees += 7) {
        double radians = degrees * M_PI / 180;
        int x = int(std::lround(std::cos(radians) * 100000)),
            y = int(std::lround(std::sin(radians) * 100000));
        double got = fixedAtan2Degrees(y, x, 16, 16) / 65536.0;
        double expected = std::atan2(double(y), double(x)) * 180 / M_PI;
        EXPECT_NEAR(got, expected, 0.005) << degrees;
        if (y != 0 && x != 0) {
            EXPECT_EQ(fixedAtan2Degrees(-y, x, 16, 16), -fixedAtan2Degrees(y, x, 16, 16));
        }
    }
    // Extreme ratios saturate instead of overflowing.
    EXPECT_NEAR(fixedAtan2Degrees(INT32_MAX, 1, 16, 16) / 65536.0, 90, 0.01);
    EXPECT_NEAR(fixedAtan2Degrees(INT32_MIN, 1, 16, 16) / 65536.0, -90, 0.01);
}

uint64_t fakeMicros = 0;

TEST(PlayerMathTest, GeneratorSeedsFromThePlayerClock) {
    setMediaClockSource([] { return fakeMicros; });
    setClockBaseMicros(1);
    fakeMicros = 1 + 5000 * 1000; // the player clock reads 5,000 ms
    TRandomFast a, b;
    int32_t first = a.next();
    EXPECT_EQ(a.taps, 0x48000000u);
    EXPECT_EQ(a.limit, 0x7FFFFFFFu);
    EXPECT_EQ(b.next(), first); // the same clock gives the same sequence
    std::set<int32_t> seen{first};
    for (int i = 0; i < 1000; ++i) {
        int32_t v = a.next();
        EXPECT_GE(v, 0);
        EXPECT_EQ(v, b.next());
        seen.insert(v);
    }
    EXPECT_GT(seen.size(), 990u);
    setMediaClockSource(nullptr);
    setClockBaseMicros(0);
}

// A clock that reads 0 still starts a sequence that moves on.
TEST(PlayerMathTest, GeneratorSeededAtClockZeroStillAdvances) {
    setMediaClockSource([] { return fakeMicros; });
    setClockBaseMicros(1);
    fakeMicros = 1;
    TRandomFast a;
    const int32_t first = a.next();
    EXPECT_NE(a.next(), first);
    EXPECT_NE(a.seed, 0u);
    setMediaClockSource(nullptr);
    setClockBaseMicros(0);
}

TEST(PlayerMathTest, LegacyIntegerTexts) {
    EXPECT_TRUE(isHexNumberText("0x1F"));
    EXPECT_TRUE(isHexNumberText("-0X1"));
    EXPECT_FALSE(isHexNumberText(" 0x1"));
    EXPECT_TRUE(isOctalNumberText("017"));
    EXPECT_TRUE(isOctalNumberText("+0"));
    EXPECT_FALSE(isOctalNumberText("018"));
    EXPECT_FALSE(isOctalNumberText("17"));
    EXPECT_EQ(parseRadixNumber("  -ff", 16), -255);
    EXPECT_TRUE(std::isnan(parseRadixNumber("z", 10)));
    EXPECT_EQ(parseRadixNumber("\t+Zz!", 36), 35 * 36 + 35);
    EXPECT_EQ(parseRadixNumber("1012", 2), 5);
    EXPECT_TRUE(std::isnan(parseRadixNumber("1", 37)));
    EXPECT_TRUE(std::isnan(parseRadixNumber("-", 10)));
}

} // namespace
} // namespace player
