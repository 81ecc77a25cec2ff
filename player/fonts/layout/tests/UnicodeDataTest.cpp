// The character data against ICU for every code point, and the break,
// case and locale cases of the text engine.
#include "player/fonts/layout/UnicodeData.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fonts {
namespace {

constexpr UChar32 kLast = 0x10FFFF;

std::string shortName(UProperty property, int32_t value) {
    const char* name = u_getPropertyValueName(property, value, U_SHORT_PROPERTY_NAME);
    return name ? name : "";
}

// Looks up a class name in a list of names (the engine's order); the newer
// classes map to the older ones the engine codes them as.
int32_t indexOf(const std::vector<std::string>& names, const std::map<std::string, std::string>& newer,
                std::string name) {
    auto it = newer.find(name);
    if (it != newer.end()) name = it->second;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
}

struct TextSource {
    std::vector<int32_t> classes;
    BreakClassSource source() const {
        return {[](const void* data, int32_t position) {
                    return static_cast<const TextSource*>(data)->classes[static_cast<size_t>(position)];
                },
                this};
    }
};

TextSource lineClasses(const std::u32string& text) {
    TextSource s;
    for (char32_t c : text) s.classes.push_back(lineBreakClass(c));
    return s;
}
TextSource wordClasses(const std::u32string& text) {
    TextSource s;
    for (char32_t c : text) s.classes.push_back(wordBreakClass(c));
    return s;
}

TEST(UnicodeProperties, EveryCodePointAgreesWithIcu) {
    const std::vector<std::string> line = {"OP", "CL", "QU", "GL", "NS", "EX", "SY", "IS", "PR",
                                           "PO", "NU", "AL", "ID", "IN", "HY", "BA", "BB", "B2",
                                           "ZW", "CM", "WJ", "H2", "H3", "JL", "JV", "JT", "CB",
                                           "BK", "CR", "LF", "NL", "SP", "AI", "SA", "SG", "XX"};
    const std::map<std::string, std::string> lineNewer = {
        {"CP", "CL"}, {"CJ", "NS"}, {"HL", "AL"}, {"RI", "ID"}, {"EB", "ID"}, {"EM", "ID"}, {"ZWJ", "CM"}};
    const std::vector<std::string> word = {"EX", "FO", "KA", "LE",     "ML", "MN", "NU",
                                           "XX", "CR", "LF", "Extend", "MB", "NL"};
    const std::map<std::string, std::string> wordNewer = {
        {"ZWJ", "Extend"}, {"HL", "LE"}, {"SQ", "MB"}, {"DQ", "XX"}, {"RI", "XX"}, {"WSegSpace", "XX"}};
    const std::vector<std::string> bidi = {"AL",  "AN",  "B",  "BN",  "CS", "EN",  "ES",  "ET", "L", "LRE",
                                           "LRO", "NSM", "ON", "PDF", "R",  "RLE", "RLO", "S",  "WS"};
    const std::map<std::string, std::string> bidiNewer = {
        {"LRI", "BN"}, {"RLI", "BN"}, {"FSI", "BN"}, {"PDI", "BN"}};
    const std::vector<std::string> grapheme = {"XX", "CR", "LF", "CN", "EX", "L", "V", "T", "LV", "LVT"};
    const std::map<std::string, std::string> graphemeNewer = {{"ZWJ", "EX"}, {"PP", "XX"}, {"RI", "XX"}};
    const std::vector<std::string> joining = {"U", "C", "T", "D", "L", "R"};
    const std::vector<std::string> width = {"A", "F", "H", "Na", "N", "W"};
    const uint32_t viramas[] = {0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D, 0x0BCD, 0x0C4D,
                                0x0CCD, 0x0D4D, 0x0DCA, 0x1039, 0x17D2, 0x10A3F};
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UScriptCode> viramaScripts;
    for (uint32_t v : viramas) viramaScripts.push_back(uscript_getScript(static_cast<UChar32>(v), &status));

    std::map<int32_t, int32_t> scriptCodes;  // ICU script -> engine code
    std::map<int32_t, int32_t> scriptOwners; // engine code -> ICU script
    int failures = 0;
    auto expectEq = [&](int64_t got, int64_t want, const char* what, UChar32 c) {
        if (got == want) return;
        if (++failures <= 20)
            ADD_FAILURE() << what << " of U+" << std::hex << c << ": " << got << ", ICU " << want;
    };
    for (UChar32 c = 0; c <= kLast; ++c) {
        uint32_t u = static_cast<uint32_t>(c);
        expectEq(isNonspacingMark(u), u_charType(c) == U_NON_SPACING_MARK, "nonspacing mark", c);
        expectEq(
            lineBreakClass(u),
            indexOf(line, lineNewer, shortName(UCHAR_LINE_BREAK, u_getIntPropertyValue(c, UCHAR_LINE_BREAK))),
            "line break", c);
        expectEq(
            wordBreakClass(u),
            indexOf(word, wordNewer, shortName(UCHAR_WORD_BREAK, u_getIntPropertyValue(c, UCHAR_WORD_BREAK))),
            "word break", c);
        expectEq(bidiClass(u), indexOf(bidi, bidiNewer, shortName(UCHAR_BIDI_CLASS, u_charDirection(c))),
                 "bidi", c);
        expectEq(
            joiningType(u),
            indexOf(joining, {}, shortName(UCHAR_JOINING_TYPE, u_getIntPropertyValue(c, UCHAR_JOINING_TYPE))),
            "joining", c);
        expectEq(eastAsianWidth(u),
                 indexOf(width, {},
                         shortName(UCHAR_EAST_ASIAN_WIDTH, u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH))),
                 "east asian width", c);
        expectEq(isWhiteSpace(u), u_isUWhiteSpace(c) ? 1 : 0, "white space", c);
        expectEq(isFormatControl(u), u_charType(c) == U_FORMAT_CHAR ? 1 : 0, "format control", c);
        // The engine's variation selectors are the two blocks of them, not
        // the Mongolian free variation selectors.
        bool mongolian = c >= 0x180B && c <= 0x180F;
        expectEq(isVariationSelector(u),
                 u_hasBinaryProperty(c, UCHAR_VARIATION_SELECTOR) && !mongolian ? 1 : 0, "variation selector",
                 c);
        expectEq(bidiMirror(u), u_charMirror(c), "mirror", c);

        // Grapheme classes: ICU's, with the engine's own prepend, virama
        // and linking-consonant classes.
        UScriptCode script = uscript_getScript(c, &status);
        int32_t wantGrapheme = indexOf(
            grapheme, graphemeNewer,
            shortName(UCHAR_GRAPHEME_CLUSTER_BREAK, u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)));
        if (wantGrapheme < 0 && shortName(UCHAR_GRAPHEME_CLUSTER_BREAK,
                                          u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) == "SM") {
            wantGrapheme = kGcbSpacingMark;
        }
        if ((c >= 0x0E40 && c <= 0x0E44) || (c >= 0x0EC0 && c <= 0x0EC4)) {
            wantGrapheme = kGcbPrepend;
        } else if (c == 0x1B44) {
            wantGrapheme = kGcbSpacingVirama;
        } else if (std::find(std::begin(viramas), std::end(viramas), u) != std::end(viramas)) {
            wantGrapheme = kGcbVirama;
        } else if (wantGrapheme == kGcbOther &&
                   u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY) == U_INSC_CONSONANT &&
                   std::find(viramaScripts.begin(), viramaScripts.end(), script) != viramaScripts.end()) {
            wantGrapheme = kGcbLinkingConsonant;
        }
        expectEq(graphemeBreakClass(u), wantGrapheme, "grapheme", c);

        // Scripts: one engine code for each ICU script.
        int32_t code = scriptOf(u);
        auto seen = scriptCodes.emplace(script, code);
        expectEq(code, seen.first->second, "script (one code per script)", c);
        if (code < kScriptOther) {
            auto owner = scriptOwners.emplace(code, script);
            expectEq(owner.first->second, script, "script (one script per code)", c);
        }
    }
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(U_SUCCESS(status));
    // The codes the shaping tables name.
    const std::map<int32_t, const char*> named = {
        {1, "Arab"},  {2, "Armn"},   {4, "Beng"},   {5, "Bopo"},  {6, "Brai"},  {9, "Cans"},  {10, "Cher"},
        {13, "Cyrl"}, {14, "Deva"},  {16, "Ethi"},  {17, "Geor"}, {20, "Grek"}, {21, "Gujr"}, {22, "Guru"},
        {23, "Hang"}, {24, "Hani"},  {26, "Hebr"},  {27, "Hira"}, {28, "Kana"}, {32, "Khmr"}, {33, "Knda"},
        {34, "Laoo"}, {35, "Latn"},  {38, "Mlym"},  {39, "Mong"}, {40, "Mymr"}, {42, "Ogam"}, {43, "Orya"},
        {47, "Runr"}, {49, "Sinh"},  {51, "Syrc"},  {55, "Taml"}, {56, "Telu"}, {59, "Thaa"}, {60, "Thai"},
        {61, "Tibt"}, {125, "Zinh"}, {126, "Zyyy"}, {127, "Zzzz"}};
    for (auto [code, name] : named) {
        ASSERT_TRUE(scriptOwners.count(code) || code >= kScriptOther) << code;
        int32_t icu = code >= kScriptOther ? -1 : scriptOwners[code];
        if (code >= kScriptOther) {
            for (auto [s, c] : scriptCodes) {
                if (c == code) icu = s;
            }
        }
        EXPECT_STREQ(uscript_getShortName(static_cast<UScriptCode>(icu)), name) << code;
    }
}

std::u32string icuCase(UChar32 c, const char* locale, bool upper) {
    UChar in[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(in, n, c);
    UChar out[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        upper ? u_strToUpper(out, 8, in, n, locale, &status) : u_strToLower(out, 8, in, n, locale, &status);
    std::u32string result;
    for (int32_t i = 0; i < length && U_SUCCESS(status);) {
        UChar32 x;
        U16_NEXT(out, i, length, x);
        result.push_back(static_cast<char32_t>(x));
    }
    return result;
}

TEST(UnicodeProperties, CaseMappingsAgreeWithIcuInRootAndTurkish) {
    int failures = 0;
    for (UChar32 c = 0; c <= kLast; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        for (int turkic = 0; turkic < 2; ++turkic) {
            uint32_t flags = kCaseFull | (turkic ? kCaseTurkic : 0);
            for (int upper = 0; upper < 2; ++upper) {
                uint32_t out[3];
                int32_t n = upper ? toUpper(static_cast<uint32_t>(c), flags, out)
                                  : toLower(static_cast<uint32_t>(c), flags, out);
                std::u32string got(out, out + n);
                std::u32string want = icuCase(c, turkic ? "tr" : "", upper);
                if (got != want && ++failures <= 20) {
                    ADD_FAILURE() << (upper ? "upper" : "lower") << (turkic ? " tr" : "") << " of U+"
                                  << std::hex << c;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
    uint32_t out[3];
    ASSERT_EQ(toUpper(0xDF, 4, out), 2);
    EXPECT_EQ(out[0], 0x53u);
    EXPECT_EQ(out[1], 0x53u);
    ASSERT_EQ(toUpper('i', 5, out), 1);
    EXPECT_EQ(out[0], 0x130u);
    ASSERT_EQ(toUpper('i', 4, out), 1);
    EXPECT_EQ(out[0], 'I');
    // Without the full flag only the simple mappings apply.
    ASSERT_EQ(toUpper(0xDF, 0, out), 1);
    EXPECT_EQ(out[0], 0xDFu);
}

TEST(UnicodeProperties, CanonicalPairsComposeAsIcu) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    int pairs = 0;
    for (UChar32 c = 0; c <= kLast; ++c) {
        icu::UnicodeString d;
        if (!nfc->getRawDecomposition(c, d) || d.countChar32() != 2) continue;
        uint32_t seq[2] = {static_cast<uint32_t>(d.char32At(0)),
                           static_cast<uint32_t>(d.char32At(d.moveIndex32(0, 1)))};
        int32_t want = nfc->composePair(static_cast<UChar32>(seq[0]), static_cast<UChar32>(seq[1]));
        ASSERT_EQ(composeCanonical(seq, 2), want) << std::hex << c;
        ++pairs;
        // A full decomposition composes to the same character.
        icu::UnicodeString full;
        nfc->getDecomposition(c, full);
        if (want >= 0 && full.countChar32() == 3 && c < 0xAC00) {
            uint32_t three[3];
            for (int32_t i = 0, at = 0; i < 3; ++i, at = full.moveIndex32(at, 1))
                three[i] = static_cast<uint32_t>(full.char32At(at));
            EXPECT_EQ(composeCanonical(three, 3), want) << std::hex << c;
        }
    }
    EXPECT_GT(pairs, 11000); // Hangul syllables included
    const uint32_t notPair[2] = {'a', 'b'};
    EXPECT_EQ(composeCanonical(notPair, 2), -1);
    const uint32_t lvt[3] = {0x1100, 0x1161, 0x11A8};
    EXPECT_EQ(composeHangul(lvt, 3), 0xAC01);
    const uint32_t lvT[2] = {0xAC00, 0x11A8};
    EXPECT_EQ(composeHangul(lvT, 2), 0xAC01);
    const uint32_t lvtT[2] = {0xAC01, 0x11A8};
    EXPECT_EQ(composeHangul(lvtT, 2), -1);
}

TEST(UnicodeData, LocaleLookup) {
    struct Case {
        const char* text;
        const char* tag;
    } cases[] = {{"zh_TW", "ZHT "}, {"zh-Hant-TW", "ZHT "}, {"zh-SG", "ZHS "}, {"xx", "dflt"},
                 {"tr", "TRK "},    {"pt_BR", "PTG "},      {"", "dflt"},      {"haw-US", "HAW "}};
    for (const Case& c : cases) {
        const LocaleRecord* record = parseLocale(c.text, static_cast<int32_t>(strlen(c.text)));
        ASSERT_NE(record, nullptr);
        char tag[5] = {static_cast<char>(record->tag >> 24), static_cast<char>(record->tag >> 16),
                       static_cast<char>(record->tag >> 8), static_cast<char>(record->tag), 0};
        EXPECT_STREQ(tag, c.tag) << c.text;
    }
    const LocaleRecord* zhTW = parseLocale("zh-TW", 5);
    const LocaleRecord* zh = parseLocale("zh", 2);
    EXPECT_NE(zhTW, zh);
    EXPECT_EQ(parentLocale(zhTW), zh);
    EXPECT_EQ(parentLocale(zh), defaultLocale());
    EXPECT_EQ(parentLocale(defaultLocale()), nullptr);
    EXPECT_EQ(parseLocale("xx", 2), localeRecord(0));
    EXPECT_EQ(caseFlags(parseLocale("az", 2)), 5u);
    EXPECT_EQ(caseFlags(parseLocale("en", 2)), 4u);
    EXPECT_TRUE(parseLocale("ur", 2)->flags & kLocaleRightToLeft);
    // Sorted by language, every record unique.
    for (int32_t i = 2; i < kLocaleCount; ++i) {
        std::string a(localeRecord(i - 1)->language, strnlen(localeRecord(i - 1)->language, 4));
        std::string b(localeRecord(i)->language, strnlen(localeRecord(i)->language, 4));
        EXPECT_LE(a, b) << i;
    }
}

TEST(UnicodeData, DecodeUtf16) {
    struct Case {
        std::vector<uint16_t> text;
        int32_t code;
        int32_t advance;
    } cases[] = {{{0xD83D, 'a'}, -2, 1},
                 {{0xD83D, 0xDE00}, 0x1F600, 2},
                 {{0xDC00, 0xDC01, 'x'}, -2, 2},
                 {{'q'}, 'q', 1},
                 {{0xD800}, -2, 1}};
    for (const Case& c : cases) {
        int32_t position = 0;
        EXPECT_EQ(decodeUtf16(c.text.data(), &position, static_cast<int32_t>(c.text.size())), c.code);
        EXPECT_EQ(position, c.advance);
    }
    int32_t position = 1;
    const uint16_t one[1] = {'a'};
    EXPECT_EQ(decodeUtf16(one, &position, 1), -1);
}

TEST(UnicodeData, LineAndWordBreaks) {
    struct LineCase {
        std::u32string text;
        int32_t position;
        int32_t result;
    } lines[] = {{U"a b", 2, kBreakAllowed},   {U"a\r\nb", 3, kBreakMandatory},
                 {U"ab", 2, kBreakMandatory},  {U"a\nb", 2, kBreakMandatory},
                 {U"(a) b", 4, kBreakAllowed}, {U"\u4E00\u4E01", 1, kBreakAllowed},
                 {U"a-b", 2, kBreakAllowed}};
    for (const LineCase& c : lines) {
        TextSource s = lineClasses(c.text);
        int32_t result = 0;
        EXPECT_EQ(nextLineBreak(0, static_cast<int32_t>(c.text.size()), s.source(), &result), c.position);
        EXPECT_EQ(result, c.result);
    }
    struct WordCase {
        std::u32string text;
        int32_t position;
    } words[] = {{U"can't", 5}, {U"ab cd", 2}, {U"3.5", 3}, {U"a.", 1}, {U"a1b", 3}, {U" a", 1}};
    for (const WordCase& c : words) {
        TextSource s = wordClasses(c.text);
        EXPECT_EQ(nextWordBoundary(0, static_cast<int32_t>(c.text.size()), s.source()), c.position);
    }
}

TEST(UnicodeData, RangeLookupWindows) {
    // Three windows of a table with starts 0, 65, 200, 300.
    const uint32_t table[] = {0u | (1u << 21), 65u | (2u << 21), 200u | (3u << 21), 300u | (4u << 21)};
    EXPECT_EQ(rangeLookup(table, 2, 3, 4, 10) >> 21, 1u);
    EXPECT_EQ(rangeLookup(table, 2, 3, 4, 127) >> 21, 2u);
    EXPECT_EQ(rangeLookup(table, 2, 3, 4, 128) >> 21, 2u);
    EXPECT_EQ(rangeLookup(table, 2, 3, 4, 255) >> 21, 3u);
    EXPECT_EQ(rangeLookup(table, 2, 3, 4, 299) >> 21, 3u);
    EXPECT_EQ(rangeLookup(table, 2, 3, 4, 0x10FFFF) >> 21, 4u);
    EXPECT_EQ(characterGroup(0x3041), 56);
    EXPECT_EQ(characterGroup(0x3001), 55);
    EXPECT_EQ(characterGroup(0x2014), 44);
    EXPECT_EQ(characterGroup(0x0E01), 20);
    EXPECT_EQ(characterGroup('A'), 0);
}

} // namespace
} // namespace fonts
