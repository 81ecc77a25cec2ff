// The engine's conventions: the sticky error word, the fixed-point
// operations' rounding and saturation, and the growable array.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/FontArray.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

TEST(FontError, FirstCodeWinsAndFieldsSplit) {
    int32_t err = 0;
    setFontError(&err, 0);
    EXPECT_EQ(err, 0);
    setFontError(&err, FontErrorCode::ReadU16Range);
    setFontError(&err, FontErrorCode::CmapBadHeader);
    EXPECT_EQ(err, 0x00920206);
    EXPECT_EQ(fontErrorKind(err), FontErrTruncated);
    EXPECT_EQ(fontErrorModule(err), 2);
    EXPECT_EQ(fontErrorSite(0x02492C0F), 585);
    EXPECT_STREQ(fontErrorName(0x00C60607), "FaceNoCharacterMap");
    EXPECT_EQ(fontErrorName(0x12345678), nullptr);
}

// Every row of the table is a well-formed code of a known kind and module,
// and no two sites share a code.
TEST(FontError, EveryCodeOfTheTableIsWellFormed) {
    const std::pair<const char*, int32_t> rows[] = {
#define FONT_ERROR(name, code) {#name, static_cast<int32_t>(code)},
#include "player/fonts/engine/FontErrors.def"
#undef FONT_ERROR
    };
    const std::set<int32_t> kinds = {1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17};
    const std::set<int32_t> modules = {2,  4,  5,  6,  10, 15, 16, 17, 18, 19, 20, 26, 28, 31, 34,
                                       43, 44, 45, 46, 47, 49, 50, 51, 52, 53, 60, 61, 70, 74};
    std::set<int32_t> seen;
    for (auto [name, code] : rows) {
        EXPECT_TRUE(kinds.count(fontErrorKind(code))) << name;
        // The bare kind of a name-record search has no module.
        if (code > 0xFF) {
            EXPECT_TRUE(modules.count(fontErrorModule(code))) << name;
        }
        EXPECT_TRUE(seen.insert(code).second) << name;
        EXPECT_STREQ(fontErrorName(code), name);
    }
}

struct FixedCase {
    const char* what;
    int32_t got;
    int32_t want;
};

TEST(FixedPoint, RoundingAndSaturation) {
    const int32_t kMax = 0x7FFFFFFF, kMin = INT32_MIN;
    const FixedCase cases[] = {
        {"1 x 1", fixedMul(0x10000, 0x10000), 0x10000},
        {"1.5 x -1", fixedMul(0x18000, -0x10000), -0x18000},
        {"-0.5 x 1.5", fixedMul(-0x8000, 0x18000), -0xC000},
        {"mul saturates up", fixedMul(0x7FFFFFFF, 0x20000), kMax},
        {"mul saturates down", fixedMul(0x7FFFFFFF, -0x20000), kMin},
        {"mul -0.5 ulp rounds up", fixedMul(-1, 0x8000), 0},
        {"div 1/0", fixedDiv(1, 0), kMax},
        {"div -1/0", fixedDiv(-1, 0), kMin},
        {"div 0/0", fixedDiv(0, 0), kMax},
        {"div 1/3", fixedDiv(0x10000, 0x30000), 0x5555},
        {"div -1/2", fixedDiv(-0x10000, 0x20000), -0x8000},
        {"div -0.5 ulp rounds up", fixedDiv(-1, 0x20000), 0},
        {"div +0.5 ulp rounds up", fixedDiv(1, 0x20000), 1},
        {"div overflows", fixedDiv(0x40000000, 1), kMax},
        {"div overflows negative", fixedDiv(-0x40000000, 1), kMin},
        {"fixed11 mul", fixed11Mul(3 * 2048, 1024), 3 * 1024},
        {"fixed11 div", fixed11Div(2048, 3 * 2048), 683},
        {"mulDiv -0.5 rounds up", mulDivRound(-1, 1, 2), 0},
        {"mulDiv 0.5 rounds up", mulDivRound(1, 1, 2), 1},
        {"mulDiv by 0", mulDivRound(-3, 4, 0), kMin},
        {"mulDiv wide", mulDivRound(0x40000000, 8, 4), kMax},
        {"mulDiv 64-bit product", mulDivRound(0x40000000, 0x40000000, 0x40000000), 0x40000000},
        {"longMulDiv -0.5 rounds away", longMulDiv(-1, 1, 2), -1},
        {"longMulDiv 0.5 rounds away", longMulDiv(1, 1, 2), 1},
        {"longMulDiv by 0", longMulDiv(5, 5, 0), kMax},
        {"longMulDiv past 31 bits", longMulDiv(0x40000000, 4, 2), kMax},
        {"frac 1 x 1", fracMul(kFracOne, kFracOne), kFracOne},
        {"frac saturates", fracMul(kMin, kMin), kMax},
        {"frac div 1/2", fracDiv(kFracOne / 2, kFracOne), kFracOne / 2},
        {"fracSqrt 1", fracSqrt(kFracOne), kFracOne},
        {"fracSqrt 0.25", fracSqrt(kFracOne / 4), kFracOne / 2},
        {"fracSqrt negative", fracSqrt(-1), kMin},
        {"wideSqrt 2^32", wideSqrt(0, 1), 65536},
        {"wideSqrt rounds", wideSqrt(2, 0), 1},
        {"wideSqrt 3 rounds up", wideSqrt(3, 0), 2},
        {"wideSqrt negative", wideSqrt(0, -1), kMin},
        {"wideSqrt huge", wideSqrt(0xFFFFFFFF, 0x7FFFFFFF), kMax},
        {"wideDiv", wideDivRound(0, 1, 2), 0x7FFFFFFF},
        {"wideDiv small", wideDivRound(10, 0, 4), 3},
        {"wideDiv by 0", wideDivRound(10, -1, 0), kMin},
        {"wideDiv 2^62", wideDivRound(0, 0x40000000, 0x7FFFFFFF), kMax},
        {"f2dot14 mul", f2dot14Mul(0x4000, 0x2000), 0x2000},
        {"f2dot14 short", f2dot14MulShort(0x4000, -0x2000), -0x2000},
        {"f2dot14 ratio", f2dot14Ratio(1, 2), 0x2000},
        {"f2dot14 ratio by 0", f2dot14Ratio(-1, 0), INT16_MIN},
        {"f26dot6 mul small", f26dot6Mul(64 * 3, 32), 96},
        {"f26dot6 mul wide", f26dot6Mul(-100000, 64 * 100), -10000000},
        {"f26dot6 div", f26dot6Div(64, 128), 32},
        {"f26dot6 div negative", f26dot6Div(-64, 128), -32},
        {"f26dot6 div by 0", f26dot6Div(-64, 0), kMin},
        {"f26dot6 div overflow", f26dot6Div(1 << 27, 1), kMax},
        {"floorToThree -1", floorToThree(-1), -3},
        {"floorToThree 5", floorToThree(5), 3},
        {"ceilToThree -1", ceilToThree(-1), 0},
        {"ceilToThree 4", ceilToThree(4), 6},
        {"log2Exact 64", log2Exact(64), 6},
        {"log2Exact 65", log2Exact(65), -1},
        {"log2Exact 0", log2Exact(0), -1},
        {"trailingZeros", trailingZeros(0x50), 4},
        {"maxAbs", static_cast<int32_t>(maxAbs(-7, 5)), 7},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(longMul(0x7FFFFFFF, 0x7FFFFFFF), int64_t(0x7FFFFFFF) * 0x7FFFFFFF);
}

// Random operands against exact arithmetic on long doubles.
TEST(FixedPoint, MatchesExactRoundingOnRandomOperands) {
    std::mt19937 rng(193);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    auto sat = [](long double v) -> int32_t {
        if (v > 2147483647.0L) return 0x7FFFFFFF;
        if (v < -2147483648.0L) return INT32_MIN;
        return static_cast<int32_t>(v);
    };
    for (int i = 0; i < 20000; ++i) {
        int32_t a = any(rng) >> (rng() % 24), b = any(rng) >> (rng() % 24);
        long double product = static_cast<long double>(a) * b / 65536.0L;
        ASSERT_EQ(fixedMul(a, b), sat(std::floor(product + 0.5L))) << a << " " << b;
        if (b != 0) {
            long double q = static_cast<long double>(a) * 65536.0L / b;
            ASSERT_EQ(fixedDiv(a, b), sat(std::floor(q + 0.5L))) << a << " " << b;
            long double m = static_cast<long double>(a) * 3 / b;
            long double away = m < 0 ? -std::floor(-m + 0.5L) : std::floor(m + 0.5L);
            ASSERT_EQ(longMulDiv(a, 3, b), std::fabs(away) >= 2147483648.0L ? sat(away * 2) : sat(away))
                << a << " " << b;
        }
    }
}

TEST(FontArray, GrowsTenAtATimeAndReportsRangeErrors) {
    test::CountingAllocator allocator;
    int32_t err = 0;
    FontArray array;
    array.init(&allocator, &err, 4);
    EXPECT_EQ(array.data, nullptr);
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 25; ++i) {
        array.append(&i);
        if (capacities.empty() || capacities.back() != array.capacity) capacities.push_back(array.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(array.byteCapacity, 120u);
    // Past that it grows by half its capacity, not by ten: the crossings of
    // one long edge of a hostile outline took seconds of copying.
    for (uint32_t i = 25; i < 200000; ++i) {
        array.append(&i);
        if (capacities.back() != array.capacity) capacities.push_back(array.capacity);
    }
    EXPECT_EQ(capacities[3], 45u);
    EXPECT_LT(capacities.size(), 30u);
    EXPECT_EQ(*static_cast<uint32_t*>(array.at(199999)), 199999u);
    array.resize(25);
    uint32_t v = 99;
    array.insert(0, &v);
    array.remove(5);
    EXPECT_EQ(*static_cast<uint32_t*>(array.at(0)), 99u);
    EXPECT_EQ(*static_cast<uint32_t*>(array.at(5)), 5u);
    EXPECT_EQ(array.size(), 25u);
    EXPECT_EQ(err, 0);
    array.remove(25);
    EXPECT_EQ(err, 0x00D92B02);
    err = 0;
    array.insert(26, &v);
    EXPECT_EQ(err, 0x00BA2B02);
    err = 0;
    EXPECT_FALSE(array.reserve(3));
    EXPECT_EQ(err, 0x004D2B02);
    EXPECT_EQ(array.size(), 3u);
    array.release();
    EXPECT_EQ(allocator.live, 0);

    err = 0;
    array.init(&allocator, &err, 4);
    EXPECT_EQ(array.at(0), nullptr);
    EXPECT_EQ(fontErrorKind(err), FontErrRange);
    err = 0;
    allocator.failAt = 1;
    array.append(&v);
    EXPECT_EQ(err, 0x00562B01);
    EXPECT_EQ(array.size(), 0u);
}

} // namespace
} // namespace fonts
