#include "host/foundation/url/URLRequest.h"

#include <algorithm>
#include <cstdlib>

#include "bytes/AsciiCase.h"
#include "host/foundation/UrlSyntax.h"
#include "host/foundation/url/URLResponse.h"

namespace hostfoundation {

namespace {} // namespace

void URLRequest::setValue(const std::string& name, const std::string& value) {
    removeValue(name);
    fields_.emplace_back(name, value);
}

void URLRequest::addValue(const std::string& name, const std::string& value) {
    for (auto& field : fields_)
        if (bytes::asciiEqualIgnoringCase(field.first, name)) {
            field.second += ", " + value;
            return;
        }
    fields_.emplace_back(name, value);
}

void URLRequest::removeValue(const std::string& name) {
    fields_.erase(
        std::remove_if(fields_.begin(), fields_.end(),
                       [&](const auto& field) { return bytes::asciiEqualIgnoringCase(field.first, name); }),
        fields_.end());
}

std::optional<std::string> URLRequest::value(const std::string& name) const {
    for (const auto& field : fields_)
        if (bytes::asciiEqualIgnoringCase(field.first, name)) return field.second;
    return std::nullopt;
}

std::optional<std::string> HTTPURLResponse::value(const std::string& name) const {
    for (const auto& field : fields_)
        if (bytes::asciiEqualIgnoringCase(field.first, name)) return field.second;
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
    const UrlSyntax syntax = parseUrlSyntax(url);
    const UrlAuthority& authority = syntax.authority;
    if (syntax.scheme.empty() || !syntax.hasAuthority || !authority.valid || authority.host.empty() ||
        authority.port == 0)
        return false;
    *scheme = syntax.lowerScheme();
    *host = syntax.lowerHost();
    *port = authority.port > 0 ? authority.port : *scheme == "https" ? 443 : 80;
    return true;
}

std::string resolveUrl(const std::string& base, const std::string& location) {
    if (urlSchemeLength(location) > 0) return location;
    const UrlSyntax syntax = parseUrlSyntax(base);
    if (syntax.scheme.empty() || !syntax.hasAuthority) return location;
    if (location.starts_with("//")) return std::string(syntax.scheme) + ":" + location;
    const size_t authorityEnd =
        size_t(syntax.authorityText.data() - base.data()) + syntax.authorityText.size();
    const std::string origin = base.substr(0, authorityEnd);
    if (location.starts_with("/")) return origin + location;
    std::string path = syntax.requestPath();
    if (location.starts_with("?") || location.starts_with("#")) return origin + path + location;
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

} // namespace hostfoundation
