#include "platform/ios/support/LanguageFolder.h"

#include <vector>

#include "platform/host/foundation/Locale.h"

namespace ctshell {

namespace {

bool alpha(std::string_view s) {
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return !s.empty();
}
bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}
bool alnum(std::string_view s) {
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return !s.empty();
}

// The script a language written in several scripts takes in a region.
std::string defaultScript(const std::string& language, const std::string& region) {
    if (language == "zh") return region == "TW" || region == "HK" || region == "MO" ? "Hant" : "Hans";
    if (language == "sr") return region == "ME" || region == "XK" ? "Latn" : "Cyrl";
    if (language == "az" || language == "bs" || language == "ha" || language == "uz") return "Latn";
    if (language == "tg") return "Cyrl";
    if (language == "iu") return "Cans";
    return {};
}

} // namespace

std::optional<std::string> languageFolderName(std::string_view tag, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= tag.size()) {
        size_t cut = tag.find_first_of("-_", start);
        if (cut == std::string_view::npos) cut = tag.size();
        parts.push_back(tag.substr(start, cut - start));
        start = cut + 1;
    }
    if (parts.empty() || !alpha(parts[0]) || parts[0].size() < 2 || parts[0].size() > 3) return std::nullopt;
    std::string language = hostfoundation::asciiLower(parts[0]), script, region;
    size_t i = 1;
    if (i < parts.size() && parts[i].size() == 4 && alpha(parts[i])) {
        script = hostfoundation::asciiUpper(parts[i].substr(0, 1)) +
                 hostfoundation::asciiLower(parts[i].substr(1));
        ++i;
    }
    if (i < parts.size() &&
        ((parts[i].size() == 2 && alpha(parts[i])) || (parts[i].size() == 3 && digits(parts[i])))) {
        region = hostfoundation::asciiUpper(parts[i]);
        ++i;
    }
    for (; i < parts.size(); ++i)
        if (!alnum(parts[i]) || parts[i].size() > 8) return std::nullopt;
    std::string multi = defaultScript(language, region);
    if (multi.empty()) return language;
    return language + separator + (script.empty() ? multi : script);
}

} // namespace ctshell
