// The buffer converters between UTF-8 and UTF-16, the single-sequence decoder
// and encoder, and the one-unit case mappings.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "vm/core/UnicodeUtils.h"

namespace qvmplus {
namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<char16_t>;

Bytes fromHex8(const std::string& hex) {
    Bytes out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Units fromHex16(const std::string& hex) {
    Units out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 3 < hex.size(); i += 4)
        out.push_back(char16_t(std::stoul(hex.substr(i, 4), nullptr, 16)));
    return out;
}

// Converts with a null out first (the count), then into a buffer of exactly
// that size; both must agree.
Bytes toUtf8(const Units& u, int32_t* result = nullptr) {
    int32_t n = utf16ToUtf8(u.data(), int32_t(u.size()), nullptr, 0);
    if (result) *result = n;
    if (n < 0) return {};
    Bytes out(size_t(n) + 1, 0xAA);
    EXPECT_EQ(utf16ToUtf8(u.data(), int32_t(u.size()), out.data(), n), n);
    EXPECT_EQ(out[size_t(n)], 0xAA) << "wrote past the count";
    out.resize(size_t(n));
    return out;
}

Units toUtf16(const Bytes& b, bool strict, int32_t* result = nullptr) {
    int32_t n = utf8ToUtf16(b.data(), int32_t(b.size()), nullptr, 0, strict);
    if (result) *result = n;
    if (n < 0) return {};
    Units out(size_t(n) + 1, 0xAAAA);
    EXPECT_EQ(utf8ToUtf16(b.data(), int32_t(b.size()), out.data(), n, strict), n);
    EXPECT_EQ(out[size_t(n)], 0xAAAA) << "wrote past the count";
    out.resize(size_t(n));
    return out;
}

TEST(UnicodeUtilsTest, RandomValidTextAgreesWithPythonCodecsBothWays) {
    std::ifstream in(UTF_FIXTURE_PATH);
    ASSERT_TRUE(in) << "fixture missing: " << UTF_FIXTURE_PATH;
    std::string hex8, hex16;
    int cases = 0;
    while (in >> hex8 >> hex16) {
        Bytes utf8 = fromHex8(hex8);
        Units utf16 = fromHex16(hex16);
        EXPECT_EQ(toUtf8(utf16), utf8) << "line " << cases + 1;
        EXPECT_EQ(toUtf16(utf8, true), utf16) << "line " << cases + 1;
        EXPECT_EQ(toUtf16(utf8, false), utf16) << "line " << cases + 1;
        ++cases;
    }
    EXPECT_GT(cases, 1000);
}

TEST(UnicodeUtilsTest, Utf16ToUtf8ReplacesUnpairedSurrogatesExceptATrailingHighOne) {
    struct Case {
        Units in;
        int32_t result;
        Bytes out;
    } cases[] = {
        {{0xD83D, 0xDE00}, 4, {0xF0, 0x9F, 0x98, 0x80}},
        {{0xD800, 0x0041}, 4, {0xEF, 0xBF, 0xBD, 0x41}},
        {{0xD800}, -1, {}},
        {{0x41, 0xDBFF}, -1, {}},
        {{0xDC00}, 3, {0xEF, 0xBF, 0xBD}},
        {{0xDC00, 0xD800, 0xDC00}, 7, {0xEF, 0xBF, 0xBD, 0xF0, 0x90, 0x80, 0x80}},
        {{0xD800, 0xD800, 0xDC00}, 7, {0xEF, 0xBF, 0xBD, 0xF0, 0x90, 0x80, 0x80}},
        {{0x0000}, 1, {0x00}},
    };
    for (const Case& c : cases) {
        int32_t n;
        Bytes out = toUtf8(c.in, &n);
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(out, c.out);
    }
}

TEST(UnicodeUtilsTest, MalformedUtf8FallsBackToLatin1UnitsOrFailsWhenStrict) {
    struct Case {
        const char* what;
        Bytes in;
        Units lenient; // strict gives -1 unless strictOk
        bool strictOk;
    } cases[] = {
        {"stray continuation", {0x61, 0x80, 0x62}, {0x61, 0x80, 0x62}, false},
        {"overlong two-byte NUL", {0xC0, 0x80}, {0x00C0, 0x0080}, false},
        {"overlong two-byte 7F", {0xC1, 0xBF}, {0x00C1, 0x00BF}, false},
        {"overlong three-byte", {0xE0, 0x81, 0x81}, {0xE0, 0x81, 0x81}, false},
        {"overlong four-byte", {0xF0, 0x8F, 0xBF, 0xBF}, {0xF0, 0x8F, 0xBF, 0xBF}, false},
        {"truncated two-byte", {0xC3}, {0xC3}, false},
        {"truncated three-byte", {0xE4, 0xB8}, {0xE4, 0xB8}, false},
        {"truncated four-byte at end", {0x41, 0xF0, 0x9F, 0x98}, {0x41, 0xF0, 0x9F, 0x98}, false},
        {"missing continuation", {0xE4, 0x41, 0xAD}, {0xE4, 0x41, 0xAD}, false},
        {"five-byte lead", {0xF8, 0x88, 0x80, 0x80}, {0xF8, 0x88, 0x80, 0x80}, false},
        {"lead FF", {0xFF}, {0xFF}, false},
        {"surrogate code point kept", {0xED, 0xA0, 0x80}, {0xD800}, true},
        {"low surrogate code point kept", {0xED, 0xBF, 0xBF}, {0xDFFF}, true},
        {"above 10FFFF folded", {0xF4, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}, true},
        {"lead F8 with a value above FFFF, lenient only", {0xF9, 0x80, 0x80, 0x80}, {0xD8C0, 0xDC00}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toUtf16(c.in, false), c.lenient);
        int32_t n;
        Units strict = toUtf16(c.in, true, &n);
        if (c.strictOk)
            EXPECT_EQ(strict, c.lenient);
        else
            EXPECT_EQ(n, -1);
    }
}

TEST(UnicodeUtilsTest, ConvertersReportMissingRoomAndKeepWhatFits) {
    const Units u = {0x41, 0x4E2D, 0x42};
    uint8_t out[4] = {0, 0, 0, 0};
    EXPECT_EQ(utf16ToUtf8(u.data(), 3, out, 3), -1); // A fits, the three bytes of U+4E2D do not
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[1], 0);
    const Bytes b = {0xF0, 0x9F, 0x98, 0x80};
    char16_t units[2] = {0, 0};
    EXPECT_EQ(utf8ToUtf16(b.data(), 4, units, 1, false), -1); // a pair needs two units
    EXPECT_EQ(utf8ToUtf16(b.data(), 4, units, 2, false), 2);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
}

TEST(UnicodeUtilsTest, DecodeOneAcceptsLongSequencesOnlyWhenAskedAndRejectsOverlongForms) {
    struct Case {
        Bytes in;
        bool extended;
        int32_t length;
        uint32_t value;
    } cases[] = {
        {{0x41}, false, 1, 0x41},
        {{0xC3, 0xA9}, false, 2, 0xE9},
        {{0xE4, 0xB8, 0xAD}, false, 3, 0x4E2D},
        {{0xF0, 0x9F, 0x98, 0x80}, false, 0, 0},
        {{0xF0, 0x9F, 0x98, 0x80}, true, 4, 0x1F600},
        {{0xFB, 0xBF, 0xBF, 0xBF, 0xBF}, true, 5, 0x3FFFFFF},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, true, 6, 0x7FFFFFFF},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, true, 5, 0x200000},
        {{0xF8, 0x87, 0xBF, 0xBF, 0xBF}, true, 0, 0}, // 0x1FFFFF in five bytes: overlong
        {{0xC0, 0x80}, true, 0, 0},
        {{0xE0, 0x9F, 0xBF}, true, 0, 0},
        {{0x80}, true, 0, 0},
        {{0xC3}, true, 0, 0},
        {{0xC3, 0x41}, true, 0, 0},
        {{0xED, 0xA0, 0x80}, false, 3, 0xD800},
        {{}, true, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0xDEAD;
        int32_t n = utf8DecodeOne(c.in.data(), int32_t(c.in.size()), &v, c.extended);
        EXPECT_EQ(n, c.length) << std::hex << (c.in.empty() ? 0 : c.in[0]);
        if (n) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(UnicodeUtilsTest, EncodeOneWritesUpToSixBytesAndNothingForBit31) {
    struct Case {
        uint32_t value;
        Bytes out;
    } cases[] = {
        {0x00, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xD800, {0xED, 0xA0, 0x80}},
        {0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
        {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
        {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
        {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
        {0x80000000, {}},
    };
    for (const Case& c : cases) {
        uint8_t out[6] = {};
        int32_t n = utf8EncodeOne(c.value, out);
        EXPECT_EQ(Bytes(out, out + n), c.out) << std::hex << c.value;
        if (n >= 2) {
            uint32_t back = 0;
            EXPECT_EQ(utf8DecodeOne(out, n, &back, true), n);
            EXPECT_EQ(back, c.value);
        }
    }
}

TEST(UnicodeUtilsTest, CaseMappingFollowsTheVMsTablesWhereTheyDifferFromCurrentUnicode) {
    struct Case {
        char16_t c, upper, lower;
    } cases[] = {
        {0x61, 0x41, 0x61},       {0x41, 0x41, 0x61},       {0xE9, 0xC9, 0xE9},
        {0xC9, 0xC9, 0xE9},       {0xF7, 0xF7, 0xF7},       {0xD7, 0xD7, 0xD7},
        {0xB5, 0xB5, 0xB5},       {0xDF, 0xDF, 0xDF},       {0xFF, 0x178, 0xFF},
        {0x178, 0x178, 0xFF},     {0x130, 0x130, 0x69},     {0x131, 0x49, 0x131},
        {0x3C2, 0x3A2, 0x3C2},    {0x10A0, 0x10A0, 0x10D0}, {0x10D0, 0x10D0, 0x10D0},
        {0x101, 0x100, 0x101},    {0x100, 0x100, 0x101},    {0x12F, 0x12E, 0x12F},
        {0x139, 0x139, 0x13A},    {0x13A, 0x139, 0x13A},    {0x149, 0x149, 0x149},
        {0x220, 0x220, 0x220},    {0x221, 0x221, 0x221},    {0x233, 0x232, 0x233},
        {0x1C5, 0x1C4, 0x1C6},    {0x1C4, 0x1C4, 0x1C6},    {0x1F3, 0x1F1, 0x1F3},
        {0x17F, 0x53, 0x17F},     {0x450, 0x400, 0x450},    {0x400, 0x400, 0x450},
        {0x483, 0x483, 0x483},    {0x482, 0x482, 0x482},    {0x461, 0x460, 0x461},
        {0x4C2, 0x4C1, 0x4C2},    {0x561, 0x531, 0x561},    {0x1E01, 0x1E00, 0x1E01},
        {0x1E9B, 0x1E60, 0x1E9B}, {0x1F00, 0x1F08, 0x1F00}, {0x1F08, 0x1F08, 0x1F00},
        {0x1FBE, 0x399, 0x1FBE},  {0x2126, 0x2126, 0x3C9},  {0x212A, 0x212A, 0x6B},
        {0x24D0, 0x24B6, 0x24D0}, {0x2170, 0x2160, 0x2170}, {0xFF41, 0xFF21, 0xFF41},
        {0xD83D, 0xD83D, 0xD83D}, {0xDE00, 0xDE00, 0xDE00}, {0x4E2D, 0x4E2D, 0x4E2D},
        {0x3F4, 0x3F4, 0x3B8},    {0x345, 0x399, 0x345},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicodeToUpper(c.c), c.upper) << std::hex << unsigned(c.c);
        EXPECT_EQ(unicodeToLower(c.c), c.lower) << std::hex << unsigned(c.c);
    }
}

TEST(UnicodeUtilsTest, EveryPairOfTheTablesIsFound) {
    // Catches a table out of order or a search that misses its ends.
    int pairs = 0;
#define CASE_UPPER_PAIR(u, m)                                                                                \
    EXPECT_EQ(unicodeToUpper(u), m) << std::hex << unsigned(u);                                              \
    ++pairs;
#define CASE_LOWER_PAIR(u, m)                                                                                \
    EXPECT_EQ(unicodeToLower(u), m) << std::hex << unsigned(u);                                              \
    ++pairs;
#include "vm/core/CaseMapping.def"
#undef CASE_UPPER_PAIR
#undef CASE_LOWER_PAIR
    EXPECT_EQ(pairs, 165 + 157);
}

} // namespace
} // namespace qvmplus
