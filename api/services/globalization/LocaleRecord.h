// One parsed locale identifier: its text normalised in place ("EN_us" →
// "en-US", "zh-hant-tw" → "zh-Hant-TW", keyword lists after "@" with ";"
// between keywords), the spans of its parts, the likely script and region
// derived from the likely-subtag tables, and the platform locale the
// service that matched it attached. Every operation takes a status pointer
// last and writes a Status (GlobalizationStatus.h) there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostcf {
class PlatformLocale;
}

namespace globalization {

struct LocaleSpan {
    int32_t start = -1; // -1: absent
    int32_t length = 0;
};

struct LocaleRecord {
    static constexpr size_t kNameCapacity = 200;

    char name[kNameCapacity] = {};
    char likelyScript[6] = {};
    char likelyRegion[4] = {};
    LocaleSpan language, script, region, variant, keywords;
    // Retained; released with the record.
    hostcf::PlatformLocale* platformLocale = nullptr;

    // A copy with its own copy of the platform locale; a null record gives a
    // fresh parse of "i-default".
    static LocaleRecord* copy(const LocaleRecord* record, int32_t* status);
    // Null is ignored.
    static void release(LocaleRecord* record);
};

// The identifier of the default locale.
inline constexpr const char* kDefaultLocaleName = "i-default";

// A new record of the text (null: "i-default"); null with status 14 when
// it cannot be allocated.
LocaleRecord* parseLocaleRecord(const char* text, int32_t* status);

enum LocaleFieldKind : int32_t {
    kFieldName = 0,
    kFieldLanguage = 1,
    kFieldScript = 2,
    kFieldLikelyScript = 3,
    kFieldRegion = 4,
    kFieldLikelyRegion = 5,
    kFieldVariant = 6,
};

// Copies a part into buffer: the length with its NUL, or with capacity 0
// the length it needs; status 13 (and an empty buffer, 0) when it does not
// fit, 6 for a kind outside 0-6 or a null record.
int32_t localeField(const LocaleRecord* record, int32_t kind, char* buffer, int32_t capacity,
                    int32_t* status);
// The explicit script, else the likely one with status -127 (also when
// that is empty); the region the same way.
int32_t localeScriptWithFallback(const LocaleRecord* record, char* buffer, int32_t capacity, int32_t* status);
int32_t localeRegionWithFallback(const LocaleRecord* record, char* buffer, int32_t capacity, int32_t* status);

// The keywords after "@": how many; the name at an index (status 10 past
// the end, 13 when it does not fit); the value of a name (status 10 when
// the keyword is absent, 2 when no "=" follows the name; a value that does
// not fit gives 0 with the status left as it was).
int32_t localeKeywordCount(const LocaleRecord* record, int32_t* status);
int32_t localeKeywordName(const LocaleRecord* record, int32_t index, char* buffer, int32_t capacity,
                          int32_t* status);
int32_t localeKeywordValue(const LocaleRecord* record, const char* name, char* buffer, int32_t capacity,
                           int32_t* status);

// The writing direction of the script with fallback: 1 left to right, 2
// right to left, 4 top to bottom.
int32_t localeCharacterOrder(const LocaleRecord* record, int32_t* status);

// The likely script and region of a language alone (the 240-row table);
// false when the language has no row.
bool likelySubtagsOfLanguage(const char* language, const char** script, const char** region);
// The rows, in order, for whoever checks them.
struct LikelySubtagRow {
    const char* language;
    const char* script;
    const char* region;
};
const LikelySubtagRow* likelySubtagRows(size_t* count);

} // namespace globalization
