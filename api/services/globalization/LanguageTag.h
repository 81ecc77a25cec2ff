// The user's preferred languages and the normalisation of a language tag
// into language, script and region, with the scripts of the languages
// written in more than one, and the two ways a normalised tag is written
// back (the capabilities' list, the bundle's ".lproj" folders).
#pragma once

#include <string>

namespace globalization {

struct LanguageTagParts {
    std::string language, script, region;

    LanguageTagParts() = default;
    explicit LanguageTagParts(const char* text);
};

// True on success; on failure all three parts are empty. Tokens of letters
// and digits, one other byte between two: language (2-3), then an optional
// script (4) and an optional region (2-3), nothing after it.
bool normalizeLanguageTag(LanguageTagParts* parts, const char* text);
// The language; the script for "az", "bs", "ha", "iu", "sr", "tg", "uz" and
// for "zh" without a region; the region when there is one.
std::string fullLanguageTag(const LanguageTagParts& parts, char separator);
// The language; the script for those languages and "zh".
std::string languageTagWithScript(const LanguageTagParts& parts, char separator);
// The normalised tags of the "AppleLanguages" user default joined by ";",
// or "en" when it names none; read once per process (until the runtime's
// teardown).
std::string preferredLanguages();

} // namespace globalization
