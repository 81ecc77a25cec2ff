#include "player/security/DomainMatch.h"

#include "player/security/UrlResolution.h"

#include <algorithm>

namespace player {

bool isNetworkUrl(std::string_view url) {
    return startsWithIgnoringAsciiCase(url, "http://") || startsWithIgnoringAsciiCase(url, "https://") ||
           startsWithIgnoringAsciiCase(url, "ftp://") || startsWithIgnoringAsciiCase(url, "rtmp://");
}

namespace {

std::string domainOfResolution(const UrlResolution& resolution, bool exact) {
    std::string domain = resolution.domain();
    if (exact || domain.empty() || !canonicalIpText(resolution.host()).empty()) return domain;
    // Trailing dots of the host (before any port) are ignored.
    size_t portAt = domain.size();
    if (domain.size() > resolution.host().size()) portAt = resolution.host().size();
    std::string host = domain.substr(0, portAt);
    std::string port = domain.substr(portAt);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (std::count(host.begin(), host.end(), '.') >= 2 && host.find('%') == std::string::npos)
        host = host.substr(host.find('.') + 1);
    return host.empty() ? std::string() : host + port;
}

} // namespace

std::string domainUrlOf(std::string_view url, bool exact) {
    if (isNetworkUrl(url)) return domainOfResolution(UrlResolution(url), exact);
    if (startsWithIgnoringAsciiCase(url, "xmlsocket://")) {
        std::string text = "http://" + std::string(url.substr(12)) + "/";
        return domainOfResolution(UrlResolution(text), exact);
    }
    UrlResolution resolution(url);
    if (resolution.schemeKind() == kSchemeFileNetworkHost)
        return domainOfResolution(UrlResolution("http://" + resolution.host() + "/"), exact);
    return std::string(url);
}

bool sameDomain(std::string_view a, std::string_view b, bool exact) {
    std::string da = domainUrlOf(a, exact);
    std::string db = domainUrlOf(b, exact);
    return !da.empty() && equalsIgnoringAsciiCase(da, db);
}

bool isSameDomainUrl(std::string_view url, std::string_view other, bool exact) {
    if (!isNetworkUrl(url) && UrlResolution(url).schemeKind() != kSchemeFileNetworkHost) return false;
    return sameDomain(url, other, exact);
}

} // namespace player
