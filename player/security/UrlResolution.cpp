#include "player/security/UrlResolution.h"

#include "host/foundation/UrlSyntax.h"
#include "player/security/NetAddress.h"

#include <arpa/inet.h>
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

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

bool isDrivePath(std::string_view text) {
    return text.size() >= 2 && isAlpha(text[0]) && (text[1] == ':' || text[1] == '|') &&
           (text.size() == 2 || text[2] == '\\' || text[2] == '/');
}

int defaultPortFor(std::string_view scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    // ftp keeps 80 (not 21) as its port; the rtmp family has none.
    if (scheme.starts_with("rtm")) return -1;
    return 80;
}

std::optional<UrlSchemeKind> kindFor(std::string_view scheme) {
    if (scheme == "http" || scheme == "https") return UrlSchemeKind::kHttp;
    if (scheme == "ftp") return UrlSchemeKind::kFtp;
    if (scheme == "file") return UrlSchemeKind::kFile;
    if (scheme == "rtmp" || scheme == "rtmpt" || scheme == "rtmps" || scheme == "rtmpe" ||
        scheme == "rtmpte" || scheme == "rtmfp")
        return UrlSchemeKind::kRtmp;
    if (scheme == "app") return UrlSchemeKind::kApp;
    if (scheme == "app-storage") return UrlSchemeKind::kAppStorage;
    if (scheme == "ad") return UrlSchemeKind::kAd;
    return std::nullopt;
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
    size_t scheme = hostfoundation::urlSchemeLength(text);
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
    schemeKind_ = UrlSchemeKind::kFile;
    hostPort_ = 80;
    hasAuthority_ = false;
    recognised_ = false;
    converted_ = false;
}

void UrlResolution::set(std::string_view text) {
    reset();
    url_ = normalizeToUrl(text);
    parse();
}

void UrlResolution::set(std::string_view text, bool utf8, bool keepQueryCharacters) {
    reset();
    url_ = pathToUrl(text, utf8, keepQueryCharacters);
    parse();
}

void UrlResolution::parse() {
    while (startsWithIgnoringAsciiCase(url_, "jar:")) url_.erase(0, 4);
    scheme_.clear();
    host_.clear();
    authorityHost_.clear();
    path_.clear();
    hasAuthority_ = false;
    port_ = hostPort_ = schemePort_ = 80;
    std::string_view text = url_;
    size_t length = hostfoundation::urlSchemeLength(text);
    if (length == 0) {
        recognised_ = false;
        path_ = std::string(text);
        detectNetworkShare();
        return;
    }
    scheme_ = asciiLower(text.substr(0, length));
    const std::optional<UrlSchemeKind> recognisedKind = kindFor(scheme_);
    recognised_ = recognisedKind.has_value();
    if (recognised_) schemeKind_ = *recognisedKind;
    const UrlSchemeKind kind = schemeKind_;
    schemePort_ = defaultPortFor(scheme_);
    port_ = schemePort_;
    if (recognised_ && kind != UrlSchemeKind::kFile) {
        if (kind == UrlSchemeKind::kRtmp)
            port_ = hostPort_ = -1;
        else if (kind == UrlSchemeKind::kApp || kind == UrlSchemeKind::kAppStorage ||
                 kind == UrlSchemeKind::kAd)
            port_ = -1;
        else
            hostPort_ = -1;
    }
    std::string_view rest = text.substr(length + 1);
    if (recognised_ && (kind == UrlSchemeKind::kApp || kind == UrlSchemeKind::kAppStorage)) {
        // "app:/a" and "app://localhost/a" name the same file "a"; another
        // host is read as the first segment of the path.
        if (!rest.starts_with("/")) return;
        rest.remove_prefix(1);
        if (rest.starts_with("/")) {
            rest.remove_prefix(1);
            std::string named;
            int32_t written = -1;
            size_t after = parseHostPort(rest, named, written);
            if (after != std::string_view::npos && (named.empty() || named == "localhost"))
                rest = rest.substr(after);
            if (rest.starts_with("/")) rest.remove_prefix(1);
        }
        path_ = std::string(rest.substr(0, rest.find_first_of("?#")));
        return;
    }
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(text);
    if (syntax.hasAuthority) {
        hasAuthority_ = true;
        const hostfoundation::UrlAuthority& authority = syntax.authority;
        if (authority.port >= 0) {
            port_ = authority.port;
            if (hostPort_ == -1) hostPort_ = authority.port;
        }
        std::string ip = canonicalIpText(authority.host);
        host_ = ip.empty() ? asciiLower(authority.host) : ip;
        authorityHost_ = host_;
        if (!host_.empty() && port_ != schemePort_) authorityHost_ += ":" + std::to_string(port_);
        if (recognised_ && schemeKind_ == UrlSchemeKind::kFile && !host_.empty() && host_ != "localhost")
            schemeKind_ = UrlSchemeKind::kFileNetworkHost;
    }
    path_ = std::string(syntax.path);
}

std::string scriptSiteRoot(std::string_view url) {
    if (UrlResolution(url).kind() != UrlSchemeKind::kHttp) return {};
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url);
    if (syntax.scheme.empty() || !syntax.hasAuthority) return {};
    std::string_view authority = syntax.authorityText;
    if (syntax.authority.hasUserInfo) authority.remove_prefix(syntax.authority.userInfo.size() + 1);
    if (authority.empty()) return {};
    return std::string(syntax.scheme) + "://" + std::string(authority) + "/";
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

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The canonical text of a numeric host written with brackets for IPv6;
// empty when the text is not an address.
std::string canonicalAddress(std::string_view text, int bracketMode) {
    NetAddress address;
    return address.parse(text, bracketMode) ? address.format() : std::string();
}

} // namespace

void UrlResolution::detectNetworkShare() {
    // //host/... or \\host\... naming a host that is not a private address.
    const std::string& p = path_;
    if (p.size() < 3 || !isSeparator(p[0]) || !isSeparator(p[1]) || schemeKind_ == UrlSchemeKind::kHttp)
        return;
    size_t start = 2;
    while (start < p.size() && isSeparator(p[start])) ++start;
    size_t end = start;
    while (end < p.size() && !isSeparator(p[end])) ++end;
    const std::string_view component = std::string_view(p).substr(start, end - start);
    if (component.empty()) return;
    const bool digitsOnly = component.find_first_not_of("0123456789") == std::string_view::npos;
    if (component.find('.') == std::string_view::npos && !digitsOnly) return;
    NetAddress address;
    if (address.parse(component, 1) && address.isPrivateOrLinkLocal()) return;
    schemeKind_ = UrlSchemeKind::kFileNetworkHost;
    host_ = std::string(component);
    authorityHost_ = host_;
    path_ = p.substr(end);
}

void UrlResolution::setWithBase(std::string_view text, const UrlResolution* base, bool resolve) {
    reset();
    if (base) {
        schemeKind_ = base->schemeKind_;
        url_ = resolve ? resolveRelativeUrl(base->url_, text, base->isHierarchical()) : std::string(text);
    } else {
        url_ = std::string(text);
    }
    canonicalizeIpHost();
    parse();
}

bool UrlResolution::isHierarchical() const {
    if (schemeKind_ != UrlSchemeKind::kFile) return !host_.empty() || hasAuthority_;
    const std::string& u = url_;
    return startsWithIgnoringAsciiCase(u, "file://") || (u.size() >= 2 && u[0] == '\\' && u[1] == '\\') ||
           (u.size() >= 2 && isAlpha(u[0]) && (u[1] == ':' || u[1] == '|'));
}

std::string UrlResolution::requestText() const {
    static constexpr std::string_view space = "\t\n\r ";
    const size_t first = url_.find_first_not_of(space);
    if (first == std::string::npos) return {};
    const size_t last = url_.find_last_not_of(space);
    std::string out;
    for (size_t i = first; i <= last; ++i) {
        if (url_[i] == ' ')
            out += "%20";
        else
            out += url_[i];
    }
    return out;
}

bool UrlResolution::siteRoot(UrlResolution& out) const {
    if (schemeKind_ != UrlSchemeKind::kHttp || !recognised_) return false;
    static const char pattern[] = " ^ [A-Za-z0-9]+ :// [^/?#]+ ";
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_EXTENDED, &error, &offset, nullptr);
    if (!code) return false;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    bool found = false;
    if (match &&
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(url_.data()), url_.size(), 0, 0, match, nullptr) > 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
        out.setWithBase(url_.substr(ovector[0], ovector[1] - ovector[0]) + "/", nullptr, false);
        found = true;
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    return found;
}

bool UrlResolution::canonicalizeIpHost() {
    size_t schemeEnd = 0;
    for (std::string_view prefix : {"http://", "https://", "ftp://", "xmlsocket://"}) {
        if (startsWithIgnoringAsciiCase(url_, prefix)) {
            schemeEnd = prefix.size();
            break;
        }
    }
    if (schemeEnd == 0) return false;
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url_);
    const hostfoundation::UrlAuthority& authority = syntax.authority;
    if (!authority.valid || authority.host.empty()) return false;
    NetAddress address;
    if (!address.parse(authority.host, 1)) return false;
    // Only the host and port are rewritten; user information stays.
    const size_t hostStart = size_t(authority.host.data() - url_.data());
    const size_t authorityEnd =
        size_t(syntax.authorityText.data() - url_.data()) + syntax.authorityText.size();
    std::string rewritten = url_.substr(0, hostStart) + address.format();
    if (authority.port >= 0) rewritten += ":" + std::to_string(authority.port);
    rewritten += url_.substr(authorityEnd);
    if (rewritten == url_) return false;
    url_ = std::move(rewritten);
    return true;
}

namespace {

// Windows Latin-1 bytes 0x80 to 0x9F by the characters they stand for.
constexpr uint16_t kLatin1High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool utf8ToLatin1(std::string& text) {
    if (text.find_first_of(
            "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94"
            "\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9"
            "\xaa\xab\xac\xad\xae\xaf\xb0\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xbb\xbc\xbd\xbe"
            "\xbf\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc\xcd\xce\xcf\xd0\xd1\xd2\xd3"
            "\xd4\xd5\xd6\xd7\xd8\xd9\xda\xdb\xdc\xdd\xde\xdf\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xe7\xe8"
            "\xe9\xea\xeb\xec\xed\xee\xef\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd"
            "\xfe\xff") == std::string::npos)
        return false;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            out += text[i++];
            continue;
        }
        int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        uint32_t cp = length == 4 ? (b & 7) : length == 3 ? (b & 15) : length == 2 ? (b & 31) : 0xFFFD;
        int n = 1;
        for (; n < length && i + n < text.size() && (static_cast<uint8_t>(text[i + n]) & 0xC0) == 0x80; ++n)
            cp = (cp << 6) | (static_cast<uint8_t>(text[i + n]) & 63);
        if (n < length) cp = 0xFFFD;
        i += n;
        char byte = '?';
        if (cp >= 0xA0 && cp <= 0xFF) byte = static_cast<char>(cp);
        for (int k = 0; k < 32; ++k)
            if (kLatin1High[k] && kLatin1High[k] == cp) byte = static_cast<char>(0x80 + k);
        out += byte;
    }
    text = std::move(out);
    return true;
}

} // namespace

void UrlResolution::convertUtf8ToLatin1(bool mark) {
    bool changed = utf8ToLatin1(url_);
    changed = utf8ToLatin1(host_) || changed;
    changed = utf8ToLatin1(path_) || changed;
    if (changed && mark) converted_ = true;
}

std::string pathToUrl(std::string_view text, bool utf8, bool keepQueryCharacters) {
    static constexpr std::string_view kept[] = {
        "app:/",  "http://", "https://",       "ftp://", "file://",  "mk:@MSITStore:", "Ms-its:",
        "mhtml:", "wmhtml:", "vnd.ms.wmhtml:", "etc:",   "ms-help:", "hcp:",           "msencdata:"};
    for (std::string_view prefix : kept)
        if (startsWithIgnoringAsciiCase(text, prefix)) return std::string(text);
    if (text.find(':') == std::string_view::npos && !text.starts_with("\\"))
        return "file://" + std::string(text);
    std::string out = "file:///";
    size_t i = 0;
    if (text.starts_with("\\\\")) {
        size_t end = text.find_first_of("/\\", 2);
        if (end == std::string_view::npos) end = text.size();
        NetAddress address;
        const std::string_view candidate = text.substr(2, end - 2);
        if (address.parse(candidate, 1) && address.kind() == NetAddress::kIpv6) {
            out += candidate;
            i = end;
        } else {
            i = 1;
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b >= 0x80) {
            // UTF-8 sequences are copied whole; with the system encoding a
            // single high byte is copied as it is.
            size_t length = 1;
            if (utf8)
                length = b >= 0xFC ? 6 : b >= 0xF8 ? 5 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (i + length > text.size()) break;
            out += text.substr(i, length);
            i += length;
            continue;
        }
        const char c = text[i++];
        if (c == ':')
            out += '/';
        else if (isAlpha(c) || isDigit(c) || c == '.' ||
                 (keepQueryCharacters && (c == '&' || c == '=' || c == '?')))
            out += c;
        else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string resolveRelativeUrl(std::string_view base, std::string_view rel, bool hierarchical) {
    if (rel.starts_with("\\\\")) return std::string(rel);
    const size_t colon = rel.find(':');
    if (colon != std::string_view::npos && colon < rel.find_first_of("/?")) return std::string(rel);
    std::string buffer(base);
    size_t root = 0;
    bool authority = false;
    const size_t slashes = buffer.find("//");
    if (slashes != std::string::npos) {
        authority = true;
        // The authority also ends at a query or fragment, so that cutting
        // the query below never takes the root's '/' with it.
        const size_t end = buffer.find_first_of("/?#", slashes + 2);
        if (end == std::string::npos) {
            buffer += '/';
            root = buffer.size();
        } else {
            if (buffer[end] != '/') buffer.insert(end, 1, '/');
            root = end + 1;
        }
    }
    if (rel.starts_with("/")) {
        buffer.resize(root);
        if (authority) rel.remove_prefix(1);
        return buffer + std::string(rel);
    }
    const size_t query = buffer.find('?');
    if (query != std::string::npos) buffer.resize(query);
    root = std::min(root, buffer.size());
    if (hierarchical) {
        // Cuts the buffer after the last '/' before the given end, never
        // below the root.
        auto cutAfterSlash = [&](size_t end) {
            const size_t slash = end == 0 ? std::string::npos : buffer.rfind('/', end - 1);
            const size_t keep = slash == std::string::npos ? root : slash + 1;
            buffer.resize(std::max(keep, root));
        };
        auto dropSegment = [&](bool withSlash) {
            if (!withSlash) return cutAfterSlash(buffer.size());
            if (buffer.size() <= root) return;
            cutAfterSlash(buffer.size() - 1);
        };
        dropSegment(false);
        while (rel.starts_with("../")) {
            rel.remove_prefix(3);
            dropSegment(true);
        }
        return buffer + std::string(rel);
    }
    if (!buffer.empty() && !rel.empty() && buffer.back() != '/' && rel.back() != '/') buffer += '/';
    return buffer + std::string(rel);
}

size_t parseHostPort(std::string_view text, std::string& host, int32_t& port) {
    port = -1;
    host.clear();
    size_t pos = 0;
    if (text.starts_with("[")) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return std::string_view::npos;
        pos = close + 1;
    }
    const size_t end = std::min(text.find_first_of(":/", pos), text.size());
    host = std::string(text.substr(0, end));
    pos = end;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        // Saturates: a port too long for 32 bits reads as too large and
        // never wraps to a valid one.
        int64_t value = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            value = std::min<int64_t>(value * 10 + (text[pos] - '0'), INT32_MAX);
            ++pos;
        }
        port = static_cast<int32_t>(value);
    }
    return pos;
}

namespace {

// Length of an encoded dot at the position: '.', %2e, %u002e or %c0%ae.
size_t dotAt(std::string_view t, size_t i) {
    if (i >= t.size()) return 0;
    if (t[i] == '.') return 1;
    if (t[i] != '%') return 0;
    if (startsWithIgnoringAsciiCase(t.substr(i), "%2e")) return 3;
    if (startsWithIgnoringAsciiCase(t.substr(i), "%u002e")) return 6;
    if (startsWithIgnoringAsciiCase(t.substr(i), "%c0%ae")) return 6;
    return 0;
}

size_t separatorAt(std::string_view t, size_t i) {
    if (t[i] == '/' || t[i] == '\\') return 1;
    if (startsWithIgnoringAsciiCase(t.substr(i), "%2f") || startsWithIgnoringAsciiCase(t.substr(i), "%5c"))
        return 3;
    return 0;
}

// Exactly two dots, each written '.' or %2e.
bool isDotDotText(std::string_view segment) {
    size_t i = 0;
    for (int n = 0; n < 2; ++n) {
        if (i < segment.size() && segment[i] == '.')
            i += 1;
        else if (startsWithIgnoringAsciiCase(segment.substr(i), "%2e"))
            i += 3;
        else
            return false;
    }
    return i == segment.size();
}

} // namespace

bool collapseDotDotSegments(std::string_view text, std::string& out) {
    out.clear();
    const size_t scheme = text.find("://");
    if (scheme == std::string_view::npos) return false;
    const size_t start = scheme + 3;
    const size_t queryAt = std::min(text.find('?', start), text.size());
    std::vector<std::string_view> kept;
    size_t pos = start;
    int count = 0;
    while (true) {
        size_t end = std::min(text.find('/', pos), queryAt);
        if (++count > 99) return false;
        const std::string_view segment = text.substr(pos, end - pos);
        if (isDotDotText(segment)) {
            // Removing the host (or going above it) fails.
            if (kept.size() <= 1) return false;
            kept.pop_back();
        } else {
            kept.push_back(segment);
        }
        if (end >= queryAt) break;
        pos = end + 1;
    }
    out = std::string(text.substr(0, start));
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    out += text.substr(queryAt);
    return true;
}

std::string decodeDotAndSlashEscapes(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (startsWithIgnoringAsciiCase(text.substr(i), "%2e")) {
            out += '.';
            i += 2;
        } else if (startsWithIgnoringAsciiCase(text.substr(i), "%2f")) {
            out += '/';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool hasDotDotSegment(std::string_view text, bool strict) {
    int depth = 0;
    size_t i = 0;
    bool more = true;
    while (more) {
        // One segment: its dots in any encoding; another character makes it
        // a normal segment.
        int dots = 0;
        bool normal = false;
        more = false;
        bool stop = false;
        while (i < text.size()) {
            if (strict && text[i] == '?') {
                stop = true;
                break;
            }
            if (const size_t sep = separatorAt(text, i)) {
                i += sep;
                more = true;
                break;
            }
            if (const size_t dot = dotAt(text, i)) {
                ++dots;
                i += dot;
            } else {
                normal = true;
                ++i;
            }
        }
        const bool dotDot = !normal && dots == 2;
        if (dotDot && (strict || --depth < 1)) return true;
        if (stop) return false;
        if (!dotDot && (normal || dots > 1)) ++depth;
    }
    return false;
}

bool hasHighByteBeforeQuery(std::string_view text) {
    for (char c : text) {
        if (c == '?') return false;
        if (static_cast<uint8_t>(c) >= 0x80) return true;
    }
    return false;
}

bool normalizeUrlForCompare(std::string_view text, std::string& out) {
    out.clear();
    if (text.data() == nullptr) return false;
    std::string copy(text.substr(0, text.find('?')));
    copy.resize(std::min(copy.find('#'), copy.size()));
    std::string prefix;
    if (copy.size() >= 2 && isAlpha(copy[0]) && (copy[1] == ':' || copy[1] == '|')) {
    } else if (copy.starts_with("\\\\")) {
        prefix = copy.substr(0, 2);
        copy.erase(0, 2);
    } else {
        for (char& c : copy)
            if (c == '\\') c = '/';
        size_t length = 0;
        for (std::string_view p : {"file:////", "file:///", "file://"})
            if (startsWithIgnoringAsciiCase(copy, p)) {
                length = p.size();
                break;
            }
        if (length == 0) {
            const size_t s = copy.find("://");
            if (s != std::string::npos) length = s + 3;
        }
        prefix = asciiLower(copy.substr(0, length));
        copy.erase(0, length);
    }
    out = prefix;
    for (size_t i = 0; i < copy.size(); ++i) {
        if (isSeparator(copy[i]) && i > 0 && isSeparator(copy[i - 1])) continue;
        out += copy[i];
    }
    return true;
}

void ipHostToHttpUrl(std::string& text) {
    if (hasPortSeparator(text)) return;
    std::string address = canonicalAddress(text, 0);
    if (address.empty()) address = canonicalAddress(text, 1);
    text = "http://" + (address.empty() ? text : address);
}

bool hasPortSeparator(std::string_view text) {
    const size_t colon = text.find(':');
    return colon != std::string_view::npos && text.substr(0, colon).find('[') == std::string_view::npos;
}

bool fileUrlToPath(ColonPathConverter* converter, std::string_view text, std::string& out, bool lowerCase,
                   bool decode) {
    out.clear();
    if (text.empty()) return false;
    std::string copy = lowerCase ? asciiLower(text) : std::string(text);
    if (startsWithIgnoringAsciiCase(copy, "file://")) {
        const size_t slash = copy.find('/', 7);
        copy = slash == std::string::npos ? std::string() : copy.substr(slash);
        if (decode) {
            std::string decoded;
            for (size_t i = 0; i < copy.size(); ++i) {
                if (copy[i] == '%' && i + 2 < copy.size() + 0 && hexDigit(copy[i + 1]) >= 0 &&
                    hexDigit(copy[i + 2]) >= 0) {
                    decoded += static_cast<char>(hexDigit(copy[i + 1]) * 16 + hexDigit(copy[i + 2]));
                    i += 2;
                } else {
                    decoded += copy[i];
                }
            }
            copy = std::move(decoded);
        }
    } else if (converter) {
        std::string posix;
        if (converter->colonPathToPosix(copy, posix)) copy = lowerCase ? asciiLower(posix) : posix;
    }
    if (copy.ends_with("/")) copy.pop_back();
    out = std::move(copy);
    return true;
}

bool UrlResolution::parseNetUrl(UrlResolution& u, const UrlResolution& base) {
    static constexpr std::string_view kSchemes[] = {"http:", "https:", "rtmp:", "rtmpt:", "rtmps:", "rtmfp:"};
    std::string text = u.url();
    std::string_view scheme;
    bool rtmpFamily = false;
    for (size_t i = 0; i < std::size(kSchemes) && scheme.empty(); ++i) {
        if (!startsWithIgnoringAsciiCase(text, kSchemes[i])) continue;
        scheme = kSchemes[i];
        rtmpFamily = i >= 2;
    }
    if (scheme.empty()) {
        u.setWithBase("http:" + text, nullptr, true);
        text = u.url();
        scheme = "http:";
        if (!startsWithIgnoringAsciiCase(text, scheme)) return false;
    }
    std::string rest = text.substr(scheme.size());
    if (rest.empty()) return false;
    if (rest.compare(0, 2, "//") == 0) return true;
    std::string port;
    if (rest[0] == ':') {
        size_t end = 1;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
        port = rest.substr(0, end);
        rest = rest.substr(end);
    }
    std::string result;
    if (!rest.empty() && rest[0] == '/') {
        const std::string host = base.kind() == UrlSchemeKind::kFile ? std::string("localhost") : base.host();
        result = std::string(scheme) + "//" + host + port + rest;
    } else {
        if (rtmpFamily || base.kind() == UrlSchemeKind::kFile) return false;
        const std::string& baseText = base.url();
        const size_t slash = baseText.rfind('/');
        result = (slash == std::string::npos ? baseText : baseText.substr(0, slash)) + port + "/" + rest;
    }
    u.setWithBase(result, nullptr, true);
    return true;
}

} // namespace player
