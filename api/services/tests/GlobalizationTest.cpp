// The locale layer below the globalization natives: parsing and its spans,
// the field and keyword accessors with their buffer rules, statuses, match
// scores, the collator's flags and case conversion at the edges, and the
// normalisation of language tags with the preferred-language list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/services/Deleteable.h"
#include "api/services/globalization/CollatorHandle.h"
#include "api/services/globalization/DateFormatHandle.h"
#include "api/services/globalization/GlobalizationStatus.h"
#include "api/services/globalization/LanguageTag.h"
#include "api/services/globalization/LocaleMatching.h"
#include "api/services/globalization/LocaleRecord.h"
#include "api/services/globalization/NumberFormatHandle.h"
#include "host/foundation/UserDefaults.h"

namespace globalization {
namespace {

std::string fieldOf(const LocaleRecord* r, int32_t kind) {
    char buffer[256];
    int32_t status = 0;
    localeField(r, kind, buffer, sizeof buffer, &status);
    EXPECT_EQ(status, 0);
    return buffer;
}

struct RecordDeleter {
    void operator()(LocaleRecord* r) const { LocaleRecord::release(r); }
};
using Record = std::unique_ptr<LocaleRecord, RecordDeleter>;

Record parse(const char* text) {
    int32_t status = 0;
    Record r(parseLocaleRecord(text, &status));
    EXPECT_EQ(status, 0) << text;
    return r;
}

struct ParseCase {
    const char* text;
    const char* name;
    const char* language;
    const char* script;
    const char* region;
    const char* variant;
    const char* likelyScript;
    const char* likelyRegion;
};

TEST(LocaleRecord, ParsesAndNormalisesInPlace) {
    const ParseCase cases[] = {
        {"EN_us", "en-US", "en", "", "US", "", "Latn", "US"},
        {"zh-hant-tw", "zh-Hant-TW", "zh", "Hant", "TW", "", "Hant", "TW"},
        {"sr-Latn-RS-ekavsk@Calendar=Gregorian,Numbers=latn",
         "sr-Latn-RS-EKAVSK@calendar=Gregorian;numbers=latn", "sr", "Latn", "RS", "EKAVSK", "Cyrl", "RS"},
        // Two variants keep their separator inside the span.
        {"de-DE-1abc-posix", "de-DE-1ABC-POSIX", "de", "", "DE", "1ABC-POSIX", "Latn", "DE"},
        {"es-419", "es-419", "es", "", "419", "", "Latn", "ES"},
        {"zh", "zh", "zh", "", "", "", "Hans", "CN"},
        // The script of a language in a region; a region from the script.
        {"zh-TW", "zh-TW", "zh", "", "TW", "", "Hant", "CN"},
        {"zh-Hant", "zh-Hant", "zh", "Hant", "", "", "Hant", "TW"},
        {"mn-CN", "mn-CN", "mn", "", "CN", "", "Mong", "MN"},
        {"i-default", "i-default", "i-default", "", "", "", "", ""},
        // A one-letter subtag: the whole text is the language, spans kept.
        {"EN-x-Foo", "en-x-foo", "en-x-foo", "", "", "", "", ""},
        {"", "", "", "", "", "", "", ""},
        // A trailing separator only ends the walk.
        {"fr-", "fr-", "fr", "", "", "", "Latn", "FR"},
    };
    for (const ParseCase& c : cases) {
        Record r = parse(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(fieldOf(r.get(), kFieldName), c.name) << c.text;
        EXPECT_EQ(fieldOf(r.get(), kFieldLanguage), c.language) << c.text;
        EXPECT_EQ(fieldOf(r.get(), kFieldScript), c.script) << c.text;
        EXPECT_EQ(fieldOf(r.get(), kFieldRegion), c.region) << c.text;
        EXPECT_EQ(fieldOf(r.get(), kFieldVariant), c.variant) << c.text;
        EXPECT_EQ(fieldOf(r.get(), kFieldLikelyScript), c.likelyScript) << c.text;
        EXPECT_EQ(fieldOf(r.get(), kFieldLikelyRegion), c.likelyRegion) << c.text;
    }
    // Null is the default locale; a text past 199 bytes has an empty name,
    // and the status says it was no name the record could hold.
    EXPECT_EQ(fieldOf(parse(nullptr).get(), kFieldName), "i-default");
    int32_t status = 0;
    Record tooLong(parseLocaleRecord(std::string(200, 'a').c_str(), &status));
    EXPECT_EQ(status, kIllegalArgumentError);
    EXPECT_EQ(fieldOf(tooLong.get(), kFieldName), "");
    status = 0;
    Record longest(parseLocaleRecord(std::string(199, 'a').c_str(), &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fieldOf(longest.get(), kFieldName), std::string(199, 'a'));
}

TEST(LocaleRecord, FieldsFollowTheBufferRules) {
    Record r = parse("en-US");
    int32_t status = 0;
    EXPECT_EQ(localeField(r.get(), kFieldName, nullptr, 0, &status), 6);
    EXPECT_EQ(status, 0);
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(localeField(r.get(), kFieldName, small, sizeof small, &status), 0);
    EXPECT_EQ(status, kBufferOverflowError);
    EXPECT_EQ(small[0], 0);
    for (int32_t kind : {-1, 7}) {
        status = 0;
        EXPECT_EQ(localeField(r.get(), kind, small, sizeof small, &status), 0);
        EXPECT_EQ(status, kIllegalArgumentError);
    }
    status = 0;
    localeField(nullptr, kFieldName, small, sizeof small, &status);
    EXPECT_EQ(status, kIllegalArgumentError);

    // Fallbacks warn even when the likely value is empty too.
    char buffer[8];
    status = 0;
    localeRegionWithFallback(r.get(), buffer, sizeof buffer, &status);
    EXPECT_EQ(status, 0);
    localeScriptWithFallback(r.get(), buffer, sizeof buffer, &status);
    EXPECT_EQ(std::string(buffer), "Latn");
    EXPECT_EQ(status, kUsingFallbackWarning);
    status = 0;
    localeScriptWithFallback(parse("i-default").get(), buffer, sizeof buffer, &status);
    EXPECT_EQ(std::string(buffer), "");
    EXPECT_EQ(status, kUsingFallbackWarning);
}

TEST(LocaleRecord, KeywordsByIndexAndName) {
    Record r = parse("th-TH@numbers=thai;Calendar=thai-buddhist");
    int32_t status = 0;
    EXPECT_EQ(localeKeywordCount(r.get(), &status), 2);
    char buffer[32];
    EXPECT_EQ(localeKeywordName(r.get(), 1, buffer, sizeof buffer, &status), 9);
    EXPECT_EQ(std::string(buffer), "calendar");
    // A value runs over "-", past the keyword tokens (the walk ends there).
    EXPECT_EQ(localeKeywordValue(r.get(), "calendar", buffer, sizeof buffer, &status), 14);
    EXPECT_EQ(std::string(buffer), "thai-buddhist");
    EXPECT_EQ(status, 0);

    status = 0;
    localeKeywordName(r.get(), 2, buffer, sizeof buffer, &status);
    EXPECT_EQ(status, kIndexOutOfBoundsError);
    status = 0;
    localeKeywordName(r.get(), 0, buffer, 4, &status);
    EXPECT_EQ(status, kBufferOverflowError);
    status = 0;
    localeKeywordValue(r.get(), "currency", buffer, sizeof buffer, &status);
    EXPECT_EQ(status, kIndexOutOfBoundsError);
    // A value too long for the buffer: 0, and no status.
    status = 0;
    EXPECT_EQ(localeKeywordValue(r.get(), "calendar", buffer, 5, &status), 0);
    EXPECT_EQ(status, 0);

    // A name without "=" ends the list after it.
    Record bare = parse("en@numbers=latn;Collation;calendar=gregorian");
    EXPECT_EQ(localeKeywordCount(bare.get(), &status), 2);
    localeKeywordValue(bare.get(), "collation", buffer, sizeof buffer, &status);
    EXPECT_EQ(status, kUnexpectedToken);
    EXPECT_EQ(localeKeywordCount(parse("en-US").get(), &status), 0);
}

TEST(GlobalizationStatus, MergesAndNames) {
    struct Merge {
        int32_t held, value, expected;
    } merges[] = {
        {0, -127, -127}, {-127, 6, 6}, {6, -127, 6}, {6, 12, 12}, {12, 6, 12}, {6, 0, 6}, {-126, -127, -126},
    };
    for (const Merge& m : merges) {
        int32_t held = m.held;
        mergeStatus(&held, m.value);
        EXPECT_EQ(held, m.expected) << m.held << " " << m.value;
    }
    EXPECT_STREQ(statusName(0), "noError");
    EXPECT_STREQ(statusName(-126), "usingDefaultWarning");
    EXPECT_STREQ(statusName(13), "bufferOverflowError");
    EXPECT_STREQ(statusName(1), "errorCodeUnknown");
    EXPECT_STREQ(statusName(-1), "errorCodeUnknown");
}

TEST(LocaleMatching, ScoresByLanguageScriptRegionAndKeywords) {
    struct ScoreCase {
        const char* a;
        const char* b;
        const char* keyword;
        uint32_t score;
    } cases[] = {
        {"fr-CA", "fr-CA", "userinterface", 0xED00},
        {"fr-CA", "fr-FR", "userinterface", 0xCD00},
        {"en", "en-US", "userinterface", 0xE500},
        {"en", "en", "userinterface", 0xED00},
        {"fr-CA", "en-US", "userinterface", 0},
        {"en-ZZ", "en-US", "collation", 0xDD00},
        {"en-ZZ", "en", "collation", 0xCD00},
        // Explicit region of the candidate, and the service keyword agreeing.
        {"ja-JP@calendar=japanese", "ja-JP@calendar=japanese", "calendar", 0xFF00 + 2},
        {"ja-JP@calendar=japanese", "ja-JP", "calendar", 0xFD00 - 1},
        // Scripts differ; the regions agree through the likely region.
        {"sr-Latn", "sr-Cyrl", "collation", 0x8100 + 0x2000 + 0x400 + 0x800},
    };
    for (const ScoreCase& c : cases) {
        int32_t status = 0;
        EXPECT_EQ(scoreLocaleNames(c.a, c.b, c.keyword, &status), c.score) << c.a << " " << c.b;
    }
    int32_t status = 0;
    EXPECT_EQ(scoreLocaleNames(nullptr, nullptr, "collation", &status), 0xFE00u);
}

TEST(LocaleMatching, OrdersPreferredLocales) {
    int32_t status = 0;
    std::vector<std::string> have = {"en-US", "fr-FR", "de-DE", "fr-CA"};
    EXPECT_EQ(orderPreferredLocales({"fr-CA", "en"}, have, "userinterface", &status), 3);
    EXPECT_EQ(have, (std::vector<std::string>{"fr-CA", "fr-FR", "en-US", "de-DE"}));
    std::vector<std::string> none;
    EXPECT_EQ(orderPreferredLocales({"en"}, none, "userinterface", &status), 0);
    have = {"en"};
    EXPECT_EQ(orderPreferredLocales({}, have, "userinterface", &status), 0);
}

struct CollatorDeleter {
    void operator()(CollatorHandle* h) const { closeCollator(h); }
};

TEST(CollatorHandle, FlagsModesAndEdges) {
    int32_t status = 0;
    Record en = parse("en");
    std::unique_ptr<CollatorHandle, CollatorDeleter> h(openCollator(en.get(), &status));
    ASSERT_TRUE(h);
    EXPECT_EQ(status, 0);
    for (uint32_t bad : {0u, 3u, 64u}) {
        status = 0;
        collatorSetAttribute(h.get(), bad, true, &status);
        EXPECT_EQ(status, kIllegalArgumentError) << bad;
        EXPECT_EQ(h->flags, 0u);
        EXPECT_EQ(collatorGetAttribute(h.get(), bad, &status), 0);
    }
    collatorSetMode(h.get(), kMatchingMode, &status);
    EXPECT_EQ(h->flags, 31u);
    // The platform options: localized, case, diacritics and width.
    EXPECT_EQ(*h->options, 32u | 1u | 128u | 256u);
    collatorSetAttribute(h.get(), kNumericComparison, true, &status);
    EXPECT_EQ(*h->options, 32u | 1u | 128u | 256u | 64u);
    status = 0;
    collatorSetMode(h.get(), 2, &status);
    EXPECT_EQ(status, kIllegalArgumentError);
    collatorSetMode(h.get(), kSortingMode, &status);
    EXPECT_EQ(h->flags, 0u);
    EXPECT_EQ(*h->options, 32u);

    // Counts are cut at a NUL.
    const char16_t a[] = u"abc\0zzz";
    const char16_t b[] = u"abc";
    status = 0;
    EXPECT_EQ(collatorCompare(h.get(), a, 7, b, 3, &status), 0);
    EXPECT_EQ(collatorCompare(h.get(), a, 0, b, 3, &status), -1);
    EXPECT_EQ(collatorCompare(h.get(), nullptr, 0, b, 3, &status), 0);
    EXPECT_EQ(status, kIllegalArgumentError);
}

TEST(CollatorHandle, ConvertsCaseIntoTheCallersBuffer) {
    int32_t status = 0;
    Record de = parse("de");
    ServiceLocales pair;
    ASSERT_TRUE(openServiceLocales(&pair, de.get(), "collation", &status));
    const char16_t text[] = u"stra\u00dfe";
    EXPECT_EQ(convertCase(&pair, nullptr, 0, text, 6, &status, false), 8);
    char16_t buffer[8];
    EXPECT_EQ(convertCase(&pair, buffer, 8, text, 6, &status, false), 8);
    EXPECT_EQ(std::u16string(buffer), u"STRASSE");
    status = 0;
    EXPECT_EQ(convertCase(&pair, buffer, 7, text, 6, &status, false), 0);
    EXPECT_EQ(status, kBufferOverflowError);
    status = 0;
    convertCase(&pair, buffer, -1, text, 6, &status, false);
    EXPECT_EQ(status, kNumberOverflowError);
    status = 0;
    EXPECT_EQ(convertCase(&pair, buffer, 8, u"", 0, &status, true), 1);
    EXPECT_EQ(status, 0);
    convertCase(nullptr, buffer, 8, text, 6, &status, true);
    EXPECT_EQ(status, kIllegalArgumentError);
    closeServiceLocales(&pair);
}

struct DateFormatDeleter {
    void operator()(DateFormatHandle* h) const { closeDateFormat(h); }
};

TEST(DateFormatHandle, PatternsStylesAndBuffers) {
    int32_t status = 0;
    Record en = parse("en-US");
    for (auto [date, time] : {std::pair{0, 1}, {1, 5}, {-1, 1}}) {
        status = 0;
        EXPECT_EQ(openDateFormat(date, time, en.get(), &status), nullptr);
        EXPECT_EQ(status, kIllegalArgumentError);
    }
    status = 0;
    std::unique_ptr<DateFormatHandle, DateFormatDeleter> h(
        openDateFormat(kShortStyle, kMediumStyle, en.get(), &status));
    ASSERT_TRUE(h);
    EXPECT_EQ(getStyle(h.get(), 1, &status), kShortStyle);
    EXPECT_EQ(getStyle(h.get(), 2, &status), kMediumStyle);
    EXPECT_EQ(getStyle(h.get(), 3, &status), -1);
    EXPECT_EQ(status, kIllegalArgumentError);

    // 255 units are a pattern; 256 are not, and nothing changes.
    status = 0;
    const std::u16string longest(255, u'-');
    setDatePattern(h.get(), longest.c_str(), -1, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(getDatePattern(h.get(), nullptr, 0, &status), 256);
    setDatePattern(h.get(), (longest + u"-").c_str(), -1, &status);
    EXPECT_EQ(status, kPatternSyntaxError);
    EXPECT_EQ(getDatePattern(h.get(), nullptr, 0, &status), 256);
    // An open quote with no room left to close it is refused whole: the
    // pattern before stays.
    status = 0;
    const std::u16string open = u"'" + std::u16string(254, u'x');
    setDatePattern(h.get(), open.c_str(), -1, &status);
    EXPECT_EQ(status, kBufferOverflowError);
    EXPECT_EQ(getDatePattern(h.get(), nullptr, 0, &status), 256);
    // The count limits the text; a small buffer gives status 13.
    status = 0;
    setDatePattern(h.get(), u"yyyyMMddxyz", 8, &status);
    char16_t small[4];
    EXPECT_EQ(getDatePattern(h.get(), small, 4, &status), 0);
    EXPECT_EQ(status, kBufferOverflowError);
    EXPECT_EQ(getStyle(h.get(), 1, &status), kCustomStyle);

    status = 0;
    char16_t name[64];
    EXPECT_EQ(nameCount(h.get(), kMonthNames, &status), 12);
    EXPECT_EQ(nameAt(h.get(), kWeekdayNames, 6, name, 64, &status), 9);
    EXPECT_EQ(std::u16string(name), u"Saturday");
    EXPECT_EQ(nameAt(h.get(), kWeekdayNames, 7, name, 64, &status), 0);
    EXPECT_EQ(status, kIndexOutOfBoundsError);
    status = 0;
    EXPECT_EQ(nameCount(h.get(), 7, &status), -1);
    EXPECT_EQ(status, kIllegalArgumentError);

    // The years formatting takes.
    setDatePattern(h.get(), u"yyyy-MM-dd HH:mm:ss", -1, &status);
    for (auto [year, ok] : {std::pair{1600, false}, {1601, true}, {30827, true}, {30828, false}}) {
        status = 0;
        const DateTimeRecord r{year, 3, 4, 5, 6, 7, true};
        const int32_t n = formatDateTime(h.get(), r, name, 64, &status);
        EXPECT_EQ(n > 0, ok) << year;
        EXPECT_EQ(status, ok ? 0 : kIllegalArgumentError) << year;
    }
    status = 0;
    formatDateTime(h.get(), DateTimeRecord{2024, 2, 29, 23, 59, 58, true}, name, 64, &status);
    EXPECT_EQ(std::u16string(name), u"2024-02-29 23:59:58");
}

TEST(NumberFormatHandle, LayoutRowsByTextAndByKindAndIndex) {
    EXPECT_STREQ(affixPatternAt(kNegativeCurrencyLayout, 15).pattern, "(# $)");
    EXPECT_EQ(affixPatternAt(kPositiveCurrencyLayout, 3).mask, 512u);
    // Three rows share index 0 of the negative numbers: the first is found.
    EXPECT_STREQ(affixPatternAt(kNegativeNumberLayout, 0).pattern, "(#)");
    EXPECT_EQ(affixPatternOf(u"( #)").kind, kNegativeNumberLayout);
    EXPECT_EQ(affixPatternOf(u"#").mask, 768u);
    EXPECT_EQ(affixPatternAt(kNegativeNumberLayout, 5).index, -1);
    EXPECT_EQ(affixPatternOf(u"$$#").kind, 0);

    int32_t status = 0;
    Record en = parse("en-US");
    NumberFormatHandle* h = openNumberFormat(3, en.get(), &status);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(status, kIllegalArgumentError);
    status = 0;
    h = openNumberFormat(kDecimalKind, en.get(), &status);
    ASSERT_TRUE(h);
    for (int32_t index : {-1, 8}) {
        status = 0;
        setNumberAttribute(h, index, 1, &status);
        EXPECT_EQ(status, kIllegalArgumentError) << index;
        setTextAttribute(h, index, u"x", &status);
        EXPECT_EQ(status, kIllegalArgumentError) << index;
    }
    status = 0;
    setNumberAttribute(h, kUseGrouping, 2, &status);
    EXPECT_EQ(status, kIllegalArgumentError);
    // Digits past U+FFFF come out as surrogate pairs.
    status = 0;
    setNumberAttribute(h, kDigitsType, 0x104A0, &status);
    EXPECT_EQ(formatNumberValue(h, 12, true, 1, &status), u"\U000104A1\U000104A2");
    EXPECT_EQ(status, 0);
    closeNumberFormat(h);
}

TEST(LanguageTag, NormalisesAndWritesBack) {
    struct TagCase {
        const char* text;
        bool ok;
        const char* full;
        const char* withScript; // with "_"
    } cases[] = {
        {"zh-Hans", true, "zh-Hans", "zh_Hans"},
        {"zh_TW", true, "zh-TW", "zh_Hant"},
        {"zh-HK", true, "zh-HK", "zh_Hant"},
        {"zh-SG", true, "zh-SG", "zh_Hans"},
        {"sr", true, "sr-Cyrl", "sr_Cyrl"},
        {"az-Latn", true, "az-Latn", "az_Latn"},
        {"ha-NE", true, "ha-Latn-NE", "ha_Latn"},
        {"iu", true, "iu-Cans", "iu_Cans"},
        {"mn-CN", true, "mn-CN", "mn"},
        {"pa-PK", true, "pa-PK", "pa"},
        {"es-419", true, "es-419", "es"},
        {"FR-fr", true, "fr-FR", "fr"},
        {"en-US-POSIX", false, "", ""},
        {"x", false, "", ""},
        {"en--US", true, "en", "en"},
        {"toolong", false, "", ""},
        {"", false, "", ""},
    };
    for (const TagCase& c : cases) {
        LanguageTagParts parts;
        EXPECT_EQ(normalizeLanguageTag(&parts, c.text), c.ok) << c.text;
        EXPECT_EQ(fullLanguageTag(parts, '-'), c.full) << c.text;
        EXPECT_EQ(languageTagWithScript(parts, '_'), c.withScript) << c.text;
    }
    LanguageTagParts none;
    EXPECT_FALSE(normalizeLanguageTag(&none, nullptr));
    EXPECT_EQ(LanguageTagParts("zh_TW").script, "Hant");
}

TEST(LanguageTag, PreferredLanguagesFromTheUserDefaults) {
    auto& defaults = hostfoundation::UserDefaults::standard();
    using Array = hostfoundation::PropertyValue::Array;
    defaults.setOverride("AppleLanguages", Array{});
    player::runtime::deleteAllDeleteables();
    EXPECT_EQ(preferredLanguages(), "en");

    defaults.setOverride("AppleLanguages", Array{"zh_TW", "sr", "x", int64_t(3), "fr-FR"});
    // Computed once: the list stays until the runtime's teardown.
    EXPECT_EQ(preferredLanguages(), "en");
    player::runtime::deleteAllDeleteables();
    EXPECT_EQ(preferredLanguages(), "zh-TW;sr-Cyrl;fr-FR");
    defaults.removeOverride("AppleLanguages");
    player::runtime::deleteAllDeleteables();
}

} // namespace
} // namespace globalization
