// Locales as far as the runtime asks: the user's preferred languages as
// canonical language identifiers ("en", "fr-FR", "zh-Hans"): the
// "AppleLanguages" user default when it names any, else the LANGUAGE list,
// then LANG; "en" when none of them does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostfoundation {

// The text with its ASCII letters in lower or upper case; other bytes kept.
std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);

class Locale {
public:
    static std::vector<std::string> preferredLanguages();
    // "fr_FR.UTF-8", "FR-fr", "zh_hant_TW" → "fr-FR", "fr-FR", "zh-Hant-TW":
    // language in lower case, script capitalised, region and variants in
    // upper case, joined by "-"; "" for text that names no language ("C",
    // "POSIX", "").
    static std::string canonicalLanguageIdentifier(std::string_view text);
    // The same joined by "_" ("fr_FR").
    static std::string canonicalLocaleIdentifier(std::string_view text);
};

} // namespace hostfoundation
