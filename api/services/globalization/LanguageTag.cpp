#include "api/services/globalization/LanguageTag.h"

#include <cwctype>
#include <mutex>
#include <vector>

#include "api/services/Deleteable.h"
#include "host/foundation/Locale.h"
#include "host/foundation/UserDefaults.h"

namespace globalization {

namespace {

bool tokenByte(unsigned char c) {
    if (c >= 128) return std::iswalnum(wint_t(c)) != 0;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool among(const std::string& s, std::initializer_list<const char*> list) {
    for (const char* item : list)
        if (s == item) return true;
    return false;
}

bool multiScript(const std::string& language) {
    return among(language, {"az", "bs", "ha", "iu", "sr", "tg", "uz"});
}

// The process-wide cache of the list, destroyed at the runtime's teardown.
std::mutex& cacheLock() {
    static std::mutex lock;
    return lock;
}
bool cacheComputed = false;
std::string cachedText;

class PreferredLanguagesCache : public player::runtime::Deleteable {
public:
    ~PreferredLanguagesCache() override {
        std::lock_guard<std::mutex> guard(cacheLock());
        cacheComputed = false;
        cachedText.clear();
    }
};

} // namespace

LanguageTagParts::LanguageTagParts(const char* text) {
    normalizeLanguageTag(this, text);
}

bool normalizeLanguageTag(LanguageTagParts* parts, const char* text) {
    parts->language.clear();
    parts->script.clear();
    parts->region.clear();
    if (!text) return false;
    std::vector<std::string> tokens;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        std::string token;
        while (*p && tokenByte(*p)) token += char(*p++);
        if (token.empty()) break;
        tokens.push_back(std::move(token));
        if (!*p) break;
        ++p; // the one separating byte
    }
    LanguageTagParts out;
    int state = 0;
    for (const std::string& t : tokens) {
        const size_t n = t.size();
        if (state == 0 && (n == 2 || n == 3)) {
            out.language = t;
            state = 1;
        } else if (state == 1 && n == 4) {
            out.script = t;
            state = 2;
        } else if ((state == 1 || state == 2) && (n == 2 || n == 3)) {
            out.region = t;
            state = 3;
        } else {
            return false;
        }
    }
    if (out.language.empty()) return false;
    out.language = hostfoundation::asciiLower(out.language);
    if (!out.script.empty())
        out.script = hostfoundation::asciiUpper(out.script.substr(0, 1)) +
                     hostfoundation::asciiLower(out.script.substr(1));
    out.region = hostfoundation::asciiUpper(out.region);

    const std::string& lang = out.language;
    const std::string& region = out.region;
    if (out.script.empty() && among(lang, {"az", "bs", "sr", "tg", "uz"})) out.script = "Cyrl";
    if (out.script.empty() && lang == "iu") out.script = "Cans";
    if (lang == "ha" && (region == "GH" || region == "NE" || out.script.empty())) out.script = "Latn";
    if (lang == "zh") {
        if (region == "CN" || region == "SG")
            out.script = "Hans";
        else if (region == "TW" || region == "HK" || region == "MO")
            out.script = "Hant";
        else if (out.script.empty())
            out.script = "Hans";
    }
    if (lang == "mn") {
        if (region == "CN") out.script = "Mong";
        if (region == "SG") out.script = "Cyrl";
    }
    if (lang == "pa") {
        if (region == "PK") out.script = "Arab";
        if (region == "IN") out.script = "Guru";
    }
    *parts = std::move(out);
    return true;
}

std::string fullLanguageTag(const LanguageTagParts& parts, char separator) {
    std::string out = parts.language;
    if (!parts.script.empty() &&
        (multiScript(parts.language) || (parts.language == "zh" && parts.region.empty())))
        out += separator + parts.script;
    if (!parts.region.empty()) out += separator + parts.region;
    return out;
}

std::string languageTagWithScript(const LanguageTagParts& parts, char separator) {
    std::string out = parts.language;
    if (!parts.script.empty() && (multiScript(parts.language) || parts.language == "zh"))
        out += separator + parts.script;
    return out;
}

std::string preferredLanguages() {
    std::lock_guard<std::mutex> guard(cacheLock());
    if (cacheComputed) return cachedText;
    // The user's own list when the defaults hold one, else the system's
    // (the locale environment of the host).
    std::vector<std::string> entries;
    if (auto languages = hostfoundation::UserDefaults::standard().array("AppleLanguages")) {
        for (const hostfoundation::PropertyValue& element : *languages)
            if (const std::string* s = element.string()) entries.push_back(*s);
    } else {
        entries = hostfoundation::Locale::preferredLanguages();
    }
    std::string text;
    for (const std::string& entry : entries) {
        const std::string canonical = hostfoundation::Locale::canonicalLocaleIdentifier(entry);
        LanguageTagParts parts;
        if (!normalizeLanguageTag(&parts, canonical.c_str())) continue;
        if (!text.empty()) text += ';';
        text += fullLanguageTag(parts, '-');
    }
    if (text.empty()) text = "en";
    cachedText = text;
    cacheComputed = true;
    new PreferredLanguagesCache; // owned by the runtime's teardown list
    return text;
}

} // namespace globalization
