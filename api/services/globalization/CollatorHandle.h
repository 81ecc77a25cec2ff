// Locale-aware comparison and case conversion: a collator's flags with the
// platform comparison options they come to, over the locale pair of the
// "collation" service.
#pragma once

#include <cstdint>

#include "api/services/globalization/LocaleMatching.h"

namespace globalization {

enum CollatorFlag : uint32_t {
    kIgnoreCase = 1,
    kIgnoreSymbols = 2,
    kIgnoreKanaType = 4,
    kIgnoreDiacritics = 8,
    kIgnoreCharacterWidth = 16,
    kNumericComparison = 32,
};

enum CollatorMode : int32_t { kSortingMode = 0, kMatchingMode = 1 };

struct CollatorHandle {
    uint32_t flags = 0;
    ServiceLocales locales;
    // The platform's comparison options, recomputed after every change;
    // symbols and kana type have none.
    uint32_t* options = nullptr;
};

// Null when the service cannot be opened (status 14 for an allocation).
CollatorHandle* openCollator(const LocaleRecord* requested, int32_t* status);
void closeCollator(CollatorHandle* handle);
// flag one of the six (else status 6); symbols and kana type are stored
// with status 12.
void collatorSetAttribute(CollatorHandle* handle, uint32_t flag, bool on, int32_t* status);
int32_t collatorGetAttribute(const CollatorHandle* handle, uint32_t flag, int32_t* status);
// Matching sets every flag but numeric comparison; sorting clears them all.
void collatorSetMode(CollatorHandle* handle, int32_t mode, int32_t* status);
// -1, 0 or 1; each text ends at count or its first NUL, an empty text sorts
// first without asking the platform.
int32_t collatorCompare(CollatorHandle* handle, const char16_t* text1, int32_t count1, const char16_t* text2,
                        int32_t count2, int32_t* status);

// Converts case by the actual locale of the pair (lower true: to lower
// case). With capacity 0 returns the converted length + 1; otherwise
// copies it with a NUL (status 13 and 0 when it does not fit).
int32_t convertCase(const ServiceLocales* pair, char16_t* buffer, int32_t capacity, const char16_t* text,
                    int32_t count, int32_t* status, bool lower);

} // namespace globalization
