#include "host/foundation/url/URLRequest.h"

#include <algorithm>
#include <cstdlib>

#include "host/foundation/url/URLResponse.h"

namespace hostfoundation {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

void URLRequest::setValue(const std::string& name, const std::string& value) {
    removeValue(name);
    fields_.emplace_back(name, value);
}

void URLRequest::addValue(const std::string& name, const std::string& value) {
    for (auto& field : fields_)
        if (sameName(field.first, name)) {
            field.second += ", " + value;
            return;
        }
    fields_.emplace_back(name, value);
}

void URLRequest::removeValue(const std::string& name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const auto& field) { return sameName(field.first, name); }),
                  fields_.end());
}

std::optional<std::string> URLRequest::value(const std::string& name) const {
    for (const auto& field : fields_)
        if (sameName(field.first, name)) return field.second;
    return std::nullopt;
}

std::optional<std::string> HTTPURLResponse::value(const std::string& name) const {
    for (const auto& field : fields_)
        if (sameName(field.first, name)) return field.second;
    return std::nullopt;
}

int64_t HTTPURLResponse::expectedContentLength() const {
    const std::optional<std::string> length = value("Content-Length");
    if (!length || length->empty()) return -1;
    char* end = nullptr;
    const long long n = std::strtoll(length->c_str(), &end, 10);
    return end && *end == '\0' && n >= 0 ? int64_t(n) : -1;
}

bool urlOrigin(const std::string& url, std::string* scheme, std::string* host, int32_t* port) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    *scheme = url.substr(0, colon);
    for (char& c : *scheme)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    std::string rest = url.substr(colon + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    std::string portText;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) return false;
        *host = rest.substr(1, close - 1);
        if (close + 1 < rest.size() && rest[close + 1] == ':') portText = rest.substr(close + 2);
    } else {
        const size_t c = rest.find(':');
        *host = rest.substr(0, c);
        if (c != std::string::npos) portText = rest.substr(c + 1);
    }
    for (char& c : *host)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (host->empty()) return false;
    *port = *scheme == "https" ? 443 : 80;
    if (!portText.empty()) {
        char* end = nullptr;
        const long value = std::strtol(portText.c_str(), &end, 10);
        if (*end || value <= 0 || value > 65535) return false;
        *port = int32_t(value);
    }
    return true;
}

std::string resolveUrl(const std::string& base, const std::string& location) {
    const size_t colon = location.find(':');
    const size_t firstSpecial = location.find_first_of("/?#");
    if (colon != std::string::npos && (firstSpecial == std::string::npos || colon < firstSpecial) &&
        colon > 0)
        return location;
    const size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return location;
    if (location.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + location;
    const size_t pathStart = base.find_first_of("/?#", schemeEnd + 3);
    const std::string origin = base.substr(0, pathStart);
    if (!location.empty() && location[0] == '/') return origin + location;
    std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path[0] != '/') path = "/" + path;
    if (!location.empty() && (location[0] == '?' || location[0] == '#')) return origin + path + location;
    path = path.substr(0, path.rfind('/') + 1);
    return origin + path + location;
}

} // namespace hostfoundation
