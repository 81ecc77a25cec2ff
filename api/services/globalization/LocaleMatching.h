// Matching a requested locale against the locales the platform offers: the
// process-wide registry of those locales, the numeric score of a candidate,
// the pair of requested and actual locales every service keeps, the listing
// of available locales for a service and the ordering of preferred locales.
//
// Services are named by keyword: "collation" (Collator, StringTools),
// "calendar" (DateTimeFormatter), "numberformat" (NumberFormatter,
// CurrencyFormatter); "userinterface" orders languages for a user interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/services/globalization/LocaleRecord.h"

namespace globalization {

// The platform's locales, each parsed once with its own platform locale;
// built on first use (under a lock: every VM of the process shares it) and
// torn down with the player's globals.
class AvailableLocaleRegistry {
public:
    static constexpr int32_t kGrowth = 50;

    // Builds the registry when it is empty; false with status 14 when an
    // entry cannot be stored.
    static bool ensureBuilt(int32_t* status);
    static int32_t count();
    // The entry at an index (built first), null past the end.
    static const LocaleRecord* entry(int32_t index);
    // Releases every record and the array.
    static void tearDown();
};

// The pair a service keeps: the locale asked for and the locale it uses.
struct ServiceLocales {
    LocaleRecord* actual = nullptr;
    LocaleRecord* requested = nullptr;
};

// True when the pair could be filled; on failure it holds nothing.
bool openServiceLocales(ServiceLocales* pair, const LocaleRecord* requested, const char* keyword,
                        int32_t* status);
void closeServiceLocales(ServiceLocales* pair);
// A new copy of the actual record (which 0 or 1) or the requested one (2).
LocaleRecord* serviceLocale(const ServiceLocales* pair, int32_t which, int32_t* status);

// The device's current locale as a record; for "collation" without a
// platform locale (collation and case mapping then use the root rules).
LocaleRecord* currentPlatformLocale(const char* keyword, int32_t* status);

uint32_t matchScore(const LocaleRecord* requested, const LocaleRecord* candidate, const char* keyword,
                    int32_t* status);
// Both texts parsed and scored; both null: 0xFE00.
uint32_t scoreLocaleNames(const char* a, const char* b, const char* keyword, int32_t* status);
// The best registry locale for a request (a new record), or the current
// locale with status -126 when no locale of its language and script exists.
LocaleRecord* bestAvailableLocale(const LocaleRecord* requested, const char* keyword, int32_t* status);

// Walks the registry, listing the entries a service for the keyword opens
// as themselves.
class LocaleEnumeration {
public:
    // Null with status 14 when it cannot be made; builds the registry.
    static LocaleEnumeration* open(const char* keyword, int32_t* status);
    static void close(LocaleEnumeration* e);
    // False with status 10 past the last entry.
    bool next(int32_t* status);
    // A copy of the current record; status 6 when there is none.
    LocaleRecord* current(int32_t* status) const;

private:
    explicit LocaleEnumeration(const char* keyword) : keyword_(keyword) {}
    int32_t index_ = -1;
    const LocaleRecord* current_ = nullptr;
    std::string keyword_;
};

// Reorders have in place so that the placed entries come first, in the
// order the wants place them; returns how many were placed.
int32_t orderPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have,
                              const char* keyword, int32_t* status);

} // namespace globalization
