#include "host/foundation/url/HTTPCookieStorage.h"

#include <algorithm>
#include <cstdlib>

#include "bytes/AsciiCase.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/UrlSyntax.h"
#include "host/foundation/url/URLRequest.h"

namespace hostfoundation {

namespace {

std::string trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    return text.substr(b, e - b);
}

// The path of the request a URL makes, never any of its query.
std::string pathOf(const std::string& url) {
    const UrlSyntax syntax = parseUrlSyntax(url);
    return syntax.hasAuthority ? syntax.requestPath() : "/";
}

bool domainMatches(const std::string& host, const HTTPCookie& cookie) {
    if (host == cookie.domain) return true;
    if (cookie.hostOnly) return false;
    return host.size() > cookie.domain.size() &&
           host.compare(host.size() - cookie.domain.size(), cookie.domain.size(), cookie.domain) == 0 &&
           host[host.size() - cookie.domain.size() - 1] == '.';
}

bool pathMatches(const std::string& path, const std::string& cookiePath) {
    if (path == cookiePath) return true;
    if (path.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    return cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

} // namespace

HTTPCookieStorage& HTTPCookieStorage::shared() {
    static HTTPCookieStorage* storage = new HTTPCookieStorage();
    return *storage;
}

void HTTPCookieStorage::setCookiesFromResponse(const std::vector<std::string>& values,
                                               const std::string& url) {
    if (policy_ == AcceptPolicy::Never) return;
    std::string scheme, host;
    int32_t port = 0;
    if (!urlOrigin(url, &scheme, &host, &port)) return;
    host = bytes::asciiLowered(host);
    const double now = HostClock::systemNow();
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& value : values) {
        std::vector<std::string> parts;
        size_t begin = 0;
        while (begin <= value.size()) {
            size_t end = value.find(';', begin);
            if (end == std::string::npos) end = value.size();
            parts.push_back(trim(value.substr(begin, end - begin)));
            begin = end + 1;
        }
        const size_t equals = parts[0].find('=');
        if (equals == std::string::npos || equals == 0) continue;
        HTTPCookie cookie;
        cookie.name = trim(parts[0].substr(0, equals));
        cookie.value = trim(parts[0].substr(equals + 1));
        cookie.domain = host;
        std::string requestPath = pathOf(url);
        cookie.path = requestPath.substr(0, std::max<size_t>(1, requestPath.rfind('/')));
        bool refused = false, expired = false;
        for (size_t i = 1; i < parts.size(); ++i) {
            const size_t eq = parts[i].find('=');
            const std::string name = bytes::asciiLowered(trim(parts[i].substr(0, eq)));
            const std::string attribute =
                eq == std::string::npos ? std::string() : trim(parts[i].substr(eq + 1));
            if (name == "domain" && !attribute.empty()) {
                std::string domain = bytes::asciiLowered(attribute);
                if (domain[0] == '.') domain.erase(0, 1);
                HTTPCookie probe;
                probe.domain = domain;
                probe.hostOnly = false;
                if (domain.empty() || !domainMatches(host, probe)) refused = true;
                cookie.domain = domain;
                cookie.hostOnly = false;
            } else if (name == "path" && !attribute.empty() && attribute[0] == '/') {
                cookie.path = attribute;
            } else if (name == "secure") {
                cookie.secure = true;
            } else if (name == "max-age") {
                char* end = nullptr;
                const long seconds = std::strtol(attribute.c_str(), &end, 10);
                if (end && *end == '\0' && !attribute.empty()) {
                    if (seconds <= 0)
                        expired = true;
                    else
                        cookie.expires = now + double(seconds);
                }
            }
        }
        if (refused) continue;
        cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                      [&](const HTTPCookie& c) {
                                          return c.name == cookie.name && c.domain == cookie.domain &&
                                                 c.path == cookie.path;
                                      }),
                       cookies_.end());
        if (!expired) cookies_.push_back(cookie);
    }
}

std::string HTTPCookieStorage::cookieHeaderFor(const std::string& url) {
    std::string scheme, host;
    int32_t port = 0;
    if (!urlOrigin(url, &scheme, &host, &port)) return {};
    host = bytes::asciiLowered(host);
    const std::string path = pathOf(url);
    const double now = HostClock::systemNow();
    std::lock_guard<std::mutex> hold(lock_);
    std::string out;
    for (const HTTPCookie& cookie : cookies_) {
        if (cookie.expires != 0 && cookie.expires <= now) continue;
        if (cookie.secure && scheme != "https") continue;
        if (!domainMatches(host, cookie) || !pathMatches(path, cookie.path)) continue;
        if (!out.empty()) out += "; ";
        out += cookie.name + "=" + cookie.value;
    }
    return out;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() {
    std::lock_guard<std::mutex> hold(lock_);
    return cookies_;
}

void HTTPCookieStorage::removeAll() {
    std::lock_guard<std::mutex> hold(lock_);
    cookies_.clear();
}

} // namespace hostfoundation
