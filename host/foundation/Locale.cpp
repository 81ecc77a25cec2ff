#include "host/foundation/Locale.h"

#include <algorithm>
#include <cstdlib>

#include "host/foundation/UserDefaults.h"

namespace hostfoundation {

namespace {

bool allOf(std::string_view s, bool (*test)(char)) {
    return !s.empty() && std::all_of(s.begin(), s.end(), test);
}
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(char c) {
    return isAlpha(c) || isDigit(c);
}

std::string canonical(std::string_view text, char separator) {
    // The code set and modifier of a POSIX locale name are no part of it.
    size_t cut = text.find_first_of(".@");
    if (cut != std::string_view::npos) text = text.substr(0, cut);
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("-_", start);
        if (end == std::string_view::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty() || parts[0].size() < 2 || parts[0].size() > 3 || !allOf(parts[0], isAlpha)) return {};
    std::string out = asciiLower(parts[0]);
    size_t i = 1;
    if (i < parts.size() && parts[i].size() == 4 && allOf(parts[i], isAlpha)) {
        std::string script = asciiLower(parts[i]);
        script[0] = char(script[0] - 'a' + 'A');
        out += separator + script;
        ++i;
    }
    for (; i < parts.size(); ++i) {
        if (!allOf(parts[i], isAlnum)) return {};
        out += separator + asciiUpper(parts[i]);
    }
    return out;
}

void addFrom(std::vector<std::string>* out, std::string_view text) {
    std::string id = canonical(text, '-');
    if (!id.empty() && std::find(out->begin(), out->end(), id) == out->end()) out->push_back(id);
}

} // namespace

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}
std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string Locale::canonicalLanguageIdentifier(std::string_view text) {
    return canonical(text, '-');
}

std::string Locale::canonicalLocaleIdentifier(std::string_view text) {
    return canonical(text, '_');
}

std::vector<std::string> Locale::preferredLanguages() {
    std::vector<std::string> languages;
    if (std::optional<PropertyValue::Array> list = UserDefaults::standard().array("AppleLanguages"))
        for (const PropertyValue& item : *list)
            if (const std::string* text = item.string()) addFrom(&languages, *text);
    if (languages.empty()) {
        if (const char* list = std::getenv("LANGUAGE")) {
            std::string_view rest(list);
            while (!rest.empty()) {
                size_t colon = rest.find(':');
                addFrom(&languages, rest.substr(0, colon));
                rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            }
        }
    }
    if (languages.empty())
        if (const char* lang = std::getenv("LANG")) addFrom(&languages, lang);
    if (languages.empty()) languages.push_back("en");
    return languages;
}

} // namespace hostfoundation
