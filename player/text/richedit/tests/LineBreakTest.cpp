// The line-breaking rules of text fields: the three rule sets on the cases
// that tell them apart, the tables against the line-break classes of the
// Unicode character database, and the layout rule against ICU's line
// break iterator where both rules say the same thing.
#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player/text/device/LineBreaking.h"

namespace {

namespace lb = player::richtext::linebreak;

constexpr uint16_t kKanji = 0x6F22;

TEST(LineBreaking, RuleCases) {
    struct Case {
        const char* what;
        uint16_t before, after;
        bool canBreak, canBreakLayout;
    };
    const Case cases[] = {
        {"letter, space", 'a', ' ', true, true},
        {"space, letter", ' ', 'b', true, true},
        {"letter, hyphen", 'a', '-', true, false},
        {"hyphen, letter", '-', 'b', true, true},
        {"two letters", 'a', 'b', false, false},
        {"kanji, ideographic full stop", kKanji, 0x3002, false, false},
        {"opening corner bracket, kanji", 0x300C, kKanji, false, false},
        {"two kanji", kKanji, 0x5B57, true, true},
        {"kanji, halfwidth prolonged sound mark", kKanji, 0xFF70, false, false},
        {"kanji, halfwidth voiced sound mark", kKanji, 0xFF9E, false, false},
        {"fullwidth dollar, digit", 0xFF04, '1', false, false},
        {"digit, fullwidth percent", '1', 0xFF05, false, false},
        {"kanji, digit", kKanji, '1', true, true},
        {"digit, kanji", '1', kKanji, true, true},
        {"dollar, digit", '$', '1', false, false},
        {"digit, percent", '1', '%', false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lb::canBreak(c.before, c.after, 1, false, false), c.canBreak) << c.what;
        EXPECT_EQ(lb::canBreakLayout(c.before, c.after, 1), c.canBreakLayout) << c.what;
    }
    // The table rule keeps prefixes and suffixes of numbers on their digits.
    EXPECT_FALSE(lb::tableBreak(0x00A5, '7'));
    EXPECT_TRUE(lb::tableBreak(0x00A5, kKanji));
    EXPECT_FALSE(lb::tableBreak('7', 0x2103));
    // Language 0 takes the legacy rule: Western text breaks only after a
    // space or a hyphen, never before one.
    EXPECT_FALSE(lb::canBreak('a', ' ', 0, false, false));
    EXPECT_FALSE(lb::canBreak('a', '-', 0, false, false));
    EXPECT_TRUE(lb::canBreak(' ', 'b', 0, false, false));
    EXPECT_TRUE(lb::canBreak('-', 'b', 0, false, false));
    EXPECT_FALSE(lb::canBreakLayout('a', ' ', 0));
}

TEST(LineBreaking, LegacyDoubleByteSets) {
    struct Case {
        const char* what;
        uint16_t before, after;
        bool allowed;
    };
    const Case cases[] = {
        {"after an L1 bracket", 0x8175, 0x889F, false},
        {"after L1 yen sign", 0x5C, 0x889F, false},
        {"before an L2 comma", 0x889F, 0x8141, false},
        {"before the L2 range end", 0x889F, 0x814B, false},
        {"before a small kana of L2", 0x889F, 0x82E1, false},
        {"L3 before a digit", 0x8160, '5', false},
        {"L3 before a letter", 0x8160, 0x889F, true},
        {"a digit before L4", '5', 0x87A0, false},
        {"a digit before another", '5', 0x889F, true},
        {"two kanji", 0x889F, 0x88A0, true},
        {"just outside an L2 range", 0x889F, 0x814C, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lb::legacyBreak(c.before, c.after, true, true), c.allowed) << c.what;
        // Without a double-byte system code page or font only the plain rule.
        EXPECT_EQ(lb::legacyBreak(c.before, c.after, true, false), c.before == ' ' || c.before == '-')
            << c.what;
        EXPECT_EQ(lb::legacyBreak(c.before, c.after, false, true), c.before == ' ' || c.before == '-')
            << c.what;
    }
    // Both codes below 128: the plain rule even with both flags.
    EXPECT_FALSE(lb::legacyBreak('(', 'a', true, true));
    EXPECT_TRUE(lb::legacyBreak('-', 'a', true, true));
}

// The line-break class of every code point, from the database.
std::map<uint32_t, std::string> readLineBreakClasses() {
    std::map<uint32_t, std::string> out;
    std::ifstream in(UNICODE_DATA_DIR "/LineBreak.txt");
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        std::string range = line.substr(0, semi);
        std::string cls = line.substr(semi + 1);
        cls.erase(0, cls.find_first_not_of(' '));
        cls.erase(cls.find_last_not_of(' ') + 1);
        const size_t dots = range.find("..");
        const uint32_t first = uint32_t(std::stoul(range.substr(0, dots), nullptr, 16));
        const uint32_t last =
            dots == std::string::npos ? first : uint32_t(std::stoul(range.substr(dots + 2), nullptr, 16));
        for (uint32_t c = first; c <= last && c <= 0xFFFF; ++c) out[c] = cls;
    }
    return out;
}

TEST(LineBreaking, TablesAgreeWithTheDatabaseClasses) {
    const auto classes = readLineBreakClasses();
    ASSERT_GT(classes.size(), 10000u)
        << "LineBreak.txt of the unicode-data package not found in " UNICODE_DATA_DIR;
    // The classes a member of each table is expected to have: openers and
    // glue (no break after), closers, stops, glue and non-starters (no
    // break before), numeric prefixes and postfixes.
    const std::set<std::string> expected[4] = {
        {"OP", "GL", "WJ", "QU"},
        {"CL", "CP", "EX", "IS", "NS", "GL", "WJ", "CJ"},
        {"PR"},
        {"PO"},
    };
    // Members whose database class differs: the ornate parentheses swapped
    // classes in the database; Thai and Khmer signs that the database lets
    // lines break after; the hyphen-minus and two Bengali currency marks
    // the database counts as other kinds of numeric affix; the ohm sign, a
    // letter-like symbol there.
    const std::map<uint16_t, std::string> disagree[4] = {
        {{0xFD3E, "CL"}},
        {{0x0E5A, "BA"},
         {0x0E5B, "BA"},
         {0x17D4, "BA"},
         {0x17D7, "SA"},
         {0x17D8, "BA"},
         {0x17D9, "AL"},
         {0x17DA, "BA"},
         {0xFD3F, "OP"}},
        {{0x002D, "HY"}, {0x09F2, "PO"}, {0x09F3, "PO"}},
        {{0x2126, "AL"}},
    };
    const size_t sizes[4] = {44, 119, 35, 18};
    for (int t = 1; t <= 4; ++t) {
        size_t members = 0;
        std::map<uint16_t, std::string> found;
        for (uint32_t c = 0; c <= 0xFFFF; ++c) {
            if (!lb::inTable(t, uint16_t(c))) continue;
            ++members;
            const auto it = classes.find(c);
            const std::string cls = it == classes.end() ? "XX" : it->second;
            if (!expected[t - 1].count(cls)) found[uint16_t(c)] = cls;
        }
        EXPECT_EQ(members, sizes[t - 1]) << "table " << t;
        EXPECT_EQ(found, disagree[t - 1]) << "table " << t;
    }
}

// Where UAX #14 and the layout rule coincide: breaks between ideographs
// and kana, none before closing punctuation or small kana and none after
// opening brackets, none inside a word, one after the spaces. They part
// before a space (the layout rule breaks there and lets the space hang)
// and around hyphens, which are left out. The strict rule of ICU is the one
// that keeps small kana from starting a line, as the tables do.
TEST(LineBreaking, LayoutRuleAgreesWithIcuWhereTheRulesCoincide) {
    const std::u16string samples[] = {
        u"The quick brown fox jumps over the lazy dog, again and again.",
        u"Fields wrap (mostly) at spaces; numbers like 42 stay whole!",
        u"日本語の文章は、漢字と仮名で書かれる。「括弧」の中も同じ。",
        u"きょうはいいてんきですね。ちょっとまって、コーヒーをのみます。",
        u"東京（とうきょう）は日本の首都です。人口は約千四百万人。",
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createLineInstance(icu::Locale("ja@lb=strict"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    int compared = 0;
    for (const std::u16string& text : samples) {
        const icu::UnicodeString u(text.data(), int32_t(text.size()));
        it->setText(u);
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            const uint16_t before = text[i], after = text[i + 1];
            if (after == ' ' || before == '-' || after == '-') continue;
            // The full-width prolonged sound mark is no member of the tables
            // of characters that may not begin a line; UAX #14 keeps it on.
            if (after == 0x30FC) continue;
            const bool icu = it->isBoundary(int32_t(i + 1)) != 0;
            EXPECT_EQ(lb::canBreakLayout(before, after, 1), icu)
                << "between U+" << std::hex << before << " and U+" << after << " at " << std::dec << i;
            ++compared;
        }
    }
    EXPECT_GT(compared, 150);
}

} // namespace
