#include "player/security/UrlResolution.h"

#include <arpa/inet.h>

#include <cstring>

namespace player {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of a scheme at the start of the text (letters, digits, "+",
// "-" and "." after a letter, followed by ":"), 0 when there is none.
size_t schemeLength(std::string_view text) {
    if (text.empty() || !isAlpha(text[0])) return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return i;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

bool isDrivePath(std::string_view text) {
    return text.size() >= 2 && isAlpha(text[0]) && (text[1] == ':' || text[1] == '|') &&
           (text.size() == 2 || text[2] == '\\' || text[2] == '/');
}

int defaultPortFor(std::string_view scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    if (scheme == "ftp") return 21;
    if (scheme.starts_with("rtm")) return 1935;
    return 80;
}

int kindFor(std::string_view scheme) {
    if (scheme == "http" || scheme == "https") return kSchemeHttp;
    if (scheme == "ftp") return kSchemeFtp;
    if (scheme == "file") return kSchemeFile;
    if (scheme == "rtmp" || scheme == "rtmpt" || scheme == "rtmps" || scheme == "rtmpe" ||
        scheme == "rtmpte" || scheme == "rtmfp")
        return kSchemeRtmp;
    if (scheme == "app") return kSchemeApp;
    if (scheme == "app-storage") return kSchemeAppStorage;
    if (scheme == "ad") return kSchemeAd;
    return kSchemeOther;
}

// Digits only, 0 to 65535; -1 otherwise.
int parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) return -1;
    int value = 0;
    for (char c : text) {
        if (!isDigit(c)) return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : -1;
}

} // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

std::string canonicalIpText(std::string_view host) {
    if (host.empty() || host.size() > 64) return {};
    char buffer[INET6_ADDRSTRLEN];
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return {};
        std::string inner(host.substr(1, host.size() - 2));
        in6_addr address;
        if (inet_pton(AF_INET6, inner.c_str(), &address) != 1) return {};
        if (!inet_ntop(AF_INET6, &address, buffer, sizeof buffer)) return {};
        return std::string("[") + buffer + "]";
    }
    std::string text(host);
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, buffer, sizeof buffer))
        return buffer;
    in6_addr v6;
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, buffer, sizeof buffer))
        return std::string("[") + buffer + "]";
    return {};
}

std::string UrlResolution::normalizeToUrl(std::string_view text) {
    size_t scheme = schemeLength(text);
    if (scheme > 1) return std::string(text);
    if (isDrivePath(text) || (!text.empty() && (text[0] == '/' || text[0] == '\\'))) {
        std::string path(text);
        for (char& c : path)
            if (c == '\\') c = '/';
        if (path.starts_with("//")) return "file:" + path; // a network share keeps its host
        if (path[0] != '/') path.insert(path.begin(), '/');
        return "file://" + path;
    }
    return std::string(text);
}

void UrlResolution::reset() {
    url_.clear();
    scheme_.clear();
    host_.clear();
    authorityHost_.clear();
    path_.clear();
    port_ = 80;
    schemePort_ = 80;
    schemeKind_ = kSchemeFile;
    hasAuthority_ = false;
}

void UrlResolution::set(std::string_view text) {
    reset();
    url_ = normalizeToUrl(text);
    parse();
}

void UrlResolution::parse() {
    std::string_view text = url_;
    size_t length = schemeLength(text);
    if (length == 0) {
        schemeKind_ = kSchemeOther;
        path_ = std::string(text);
        return;
    }
    scheme_ = asciiLower(text.substr(0, length));
    schemeKind_ = kindFor(scheme_);
    schemePort_ = defaultPortFor(scheme_);
    port_ = schemePort_;
    std::string_view rest = text.substr(length + 1);
    if (rest.starts_with("//")) {
        hasAuthority_ = true;
        rest.remove_prefix(2);
        size_t end = rest.find_first_of("/?#\\");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) authority.remove_prefix(at + 1);
        std::string_view hostText = authority;
        std::string_view portText;
        bool portGiven = false;
        if (!authority.empty() && authority[0] == '[') {
            size_t close = authority.find(']');
            if (close == std::string_view::npos) {
                hostText = {};
            } else {
                hostText = authority.substr(0, close + 1);
                std::string_view after = authority.substr(close + 1);
                if (!after.empty()) {
                    if (after[0] != ':') hostText = {};
                    portText = after.substr(1);
                    portGiven = true;
                }
            }
        } else {
            size_t colon = authority.rfind(':');
            if (colon != std::string_view::npos) {
                hostText = authority.substr(0, colon);
                portText = authority.substr(colon + 1);
                portGiven = true;
            }
        }
        if (portGiven && !portText.empty()) {
            int port = parsePort(portText);
            if (port < 0)
                hostText = {}; // a malformed port leaves no usable host
            else
                port_ = port;
        }
        std::string ip = canonicalIpText(hostText);
        host_ = ip.empty() ? asciiLower(hostText) : ip;
        authorityHost_ = host_;
        if (!host_.empty() && port_ != schemePort_) authorityHost_ += ":" + std::to_string(port_);
        if (schemeKind_ == kSchemeFile && !host_.empty() && host_ != "localhost")
            schemeKind_ = kSchemeFileNetworkHost;
    }
    size_t pathEnd = rest.find_first_of("?#");
    path_ = std::string(rest.substr(0, pathEnd));
}

std::string stripDefaultPort(std::string_view url) {
    std::string text(url);
    std::string_view port;
    if (startsWithIgnoringAsciiCase(url, "http://"))
        port = ":80";
    else if (startsWithIgnoringAsciiCase(url, "https://"))
        port = ":443";
    else
        return text;
    size_t start = url.find("//") + 2;
    size_t end = url.find_first_of("/?#\\", start);
    if (end == std::string_view::npos) end = url.size();
    std::string_view authority = url.substr(start, end - start);
    if (authority.ends_with(port)) {
        std::string_view before = authority.substr(0, authority.size() - port.size());
        // Only a port after the host, not a colon inside an IPv6 literal.
        if (!before.empty() && (before.back() == ']' || before.find(':') == std::string_view::npos ||
                                before.find('@') != std::string_view::npos))
            text.erase(end - port.size(), port.size());
    }
    return text;
}

bool hasUrlScheme(std::string_view text) {
    bool bracket = false;
    for (char c : text) {
        if (c == '[')
            bracket = true;
        else if (c == ']')
            bracket = false;
        else if (c == ':' && !bracket)
            return true;
        else if (c == '/' || c == '?' || c == '#')
            return false;
    }
    return false;
}

std::string normalizeHostUrl(std::string_view text) {
    if (hasUrlScheme(text)) return std::string(text);
    std::string ip = canonicalIpText(text);
    return "http://" + (ip.empty() ? std::string(text) : ip);
}

} // namespace player
