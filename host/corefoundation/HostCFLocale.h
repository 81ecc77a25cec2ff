// The foundation framework's locales and the locale-aware string calls
// (comparison and case mapping), provided over ICU. A platform locale is an
// identifier in the platform's form ("en_US", "zh_Hant_TW",
// "ja_JP@calendar=japanese"); the locales the platform offers are ICU's.
//
// The current locale is the "AppleLocale" user default when it is set, else
// the locale of LC_ALL, then of LANG; "en_US" when none names a language.
//
// A locale keeps the ICU collators it has opened, one per set of comparison
// options, so that comparing many strings with one locale opens one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct UCollator;

namespace hostcf {

class PlatformString;

class PlatformLocale {
public:
    // The locale of an identifier in any common form ("en-US", "en_US",
    // "sr_Latn_RS@calendar=gregorian"), canonicalised; null for null.
    static PlatformLocale* create(const char* identifier);
    // The device's current locale.
    static PlatformLocale* copyCurrent();
    // Null is ignored.
    static void release(PlatformLocale* locale);

    // A new locale of the same identifier (its collators are its own).
    PlatformLocale* copy() const;
    const std::string& identifier() const { return identifier_; }

    ~PlatformLocale();
    PlatformLocale(const PlatformLocale&) = delete;
    PlatformLocale& operator=(const PlatformLocale&) = delete;

    // The opened collator for a set of comparison options (null when ICU
    // cannot open one); owned by the locale.
    UCollator* collatorFor(uint32_t options);

private:
    explicit PlatformLocale(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
    std::array<UCollator*, 16> collators_{};
};

// The identifier of the current locale, as copyCurrent() gives it.
std::string currentLocaleIdentifier();

// The identifiers of every locale the platform has data for.
std::vector<std::string> availableLocaleIdentifiers();

// Whether the platform has a calendar of that identifier ("gregorian",
// "japanese", "buddhist", ...).
bool calendarIdentifierKnown(const char* identifier);

// Comparison options.
inline constexpr uint32_t kCompareCaseInsensitive = 1;
inline constexpr uint32_t kCompareLocalized = 32;
inline constexpr uint32_t kCompareNumerically = 64;
inline constexpr uint32_t kCompareDiacriticInsensitive = 128;
inline constexpr uint32_t kCompareWidthInsensitive = 256;

// -1, 0 or 1: the first rangeLength units of a against b, by the collation
// rules of the locale (the root rules when it is null) under the options.
int compareStrings(const PlatformString* a, size_t rangeLength, const PlatformString* b, uint32_t options,
                   PlatformLocale* locale);
// The same over the callers' characters, without making platform strings
// (a comparison then costs what the collator's own does).
int compareCharacters(const char16_t* a, size_t countA, const char16_t* b, size_t countB, uint32_t options,
                      PlatformLocale* locale);

// Case mapping in place by the rules of the locale (the root rules when it
// is null); the length may change ("ß" upper-cases to "SS"). False when ICU
// fails.
bool uppercaseString(std::u16string& text, const PlatformLocale* locale);
bool lowercaseString(std::u16string& text, const PlatformLocale* locale);

} // namespace hostcf
