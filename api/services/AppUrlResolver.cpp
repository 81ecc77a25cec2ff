#include "api/services/AppUrlResolver.h"

#include <cctype>
#include <vector>

#include "bytes/AsciiCase.h"
#include "player/foundation/CStringUtils.h"

namespace player {

namespace {

struct AppUrlParts {
    AppUrlResolver::Scheme scheme;
    // Raw (still encoded) segments after "." and ".." were applied.
    std::vector<std::string> segments;
    bool trailingSlash = false;
};

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The decoded segment; none for a broken escape, a "/" or a NUL inside.
std::optional<std::string> decodeAppUrlSegment(const std::string& segment) {
    std::string out;
    for (size_t i = 0; i < segment.size(); i++) {
        char c = segment[i];
        if (c == '%') {
            if (i + 2 >= segment.size()) return std::nullopt;
            const int hi = hexDigitValue(segment[i + 1]);
            const int lo = hexDigitValue(segment[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = char(hi * 16 + lo);
            i += 2;
        }
        if (c == '/' || c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

std::optional<AppUrlParts> splitAppUrl(const std::string& url) {
    const auto scheme = AppUrlResolver::schemeOf(url);
    if (!scheme) return std::nullopt;
    std::string rest = url.substr(url.find(':') + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    AppUrlParts parts{*scheme, {}, false};
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        const std::string raw = rest.substr(start, end - start);
        start = end + 1;
        if (raw.empty()) continue;
        const auto decoded = decodeAppUrlSegment(raw);
        if (!decoded) return std::nullopt;
        if (*decoded == ".") continue;
        if (*decoded == "..") {
            // Never above the folder the scheme names.
            if (parts.segments.empty()) return std::nullopt;
            parts.segments.pop_back();
            continue;
        }
        parts.segments.push_back(raw);
    }
    parts.trailingSlash = !rest.empty() && rest.back() == '/';
    return parts;
}

bool isPlainUrlCharacter(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '!' ||
           c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
           c == ';' || c == '=' || c == ':' || c == '@';
}

} // namespace

std::optional<AppUrlResolver::Scheme> AppUrlResolver::schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string scheme = bytes::asciiLowered(std::string_view(url).substr(0, colon));
    if (scheme == "app") return Scheme::kApp;
    if (scheme == "app-storage") return Scheme::kAppStorage;
    return std::nullopt;
}

std::optional<std::string> AppUrlResolver::normalize(const std::string& url) {
    const auto parts = splitAppUrl(url);
    if (!parts) return std::nullopt;
    std::string out = parts->scheme == Scheme::kApp ? "app:" : "app-storage:";
    for (const std::string& segment : parts->segments) out += "/" + segment;
    if (parts->segments.empty() || parts->trailingSlash) out += "/";
    return out;
}

std::optional<std::string> AppUrlResolver::nativePath(const std::string& url) const {
    const auto parts = splitAppUrl(url);
    if (!parts) return std::nullopt;
    std::string path = parts->scheme == Scheme::kApp ? applicationDirectory_ : storageDirectory_;
    if (path.empty()) return std::nullopt;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (const std::string& segment : parts->segments) path += "/" + *decodeAppUrlSegment(segment);
    return path;
}

std::optional<std::string> AppUrlResolver::toFileUrl(const std::string& url) const {
    const auto path = nativePath(url);
    if (!path) return std::nullopt;
    std::string out = "file://";
    appendPercentEscaped(out, *path, isPlainUrlCharacter);
    return out;
}

} // namespace player
