#include "host/foundation/UrlSyntax.h"

#include "host/foundation/Locale.h"

namespace hostfoundation {

namespace {

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

size_t urlSchemeLength(std::string_view text) {
    if (text.empty() || !isAlpha(text[0])) return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

int32_t parseUrlPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return -1;
    int32_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : -1;
}

std::string_view UrlAuthority::bareHost() const {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

UrlAuthority parseUrlAuthority(std::string_view authority) {
    UrlAuthority out;
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        out.hasUserInfo = true;
        out.userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            out.valid = false;
            return out;
        }
        out.host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                out.valid = false;
                out.host = {};
                return out;
            }
            out.hasPort = true;
            out.portText = after.substr(1);
        }
    } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        out.host = authority.substr(0, colon);
        out.hasPort = true;
        out.portText = authority.substr(colon + 1);
    } else {
        out.host = authority;
    }
    if (!out.portText.empty()) {
        out.port = parseUrlPort(out.portText);
        if (out.port < 0) {
            out.valid = false;
            out.host = {};
        }
    }
    return out;
}

UrlSyntax parseUrlSyntax(std::string_view text) {
    UrlSyntax out;
    if (const size_t length = urlSchemeLength(text); length > 0) {
        out.scheme = text.substr(0, length);
        text.remove_prefix(length + 1);
    }
    if (text.starts_with("//")) {
        out.hasAuthority = true;
        text.remove_prefix(2);
        const size_t end = text.find_first_of("/?#\\");
        out.authorityText = text.substr(0, end);
        out.authority = parseUrlAuthority(out.authorityText);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    const size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        out.hasFragment = true;
        out.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    const size_t question = text.find('?');
    if (question != std::string_view::npos) {
        out.hasQuery = true;
        out.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    out.path = text;
    return out;
}

std::string UrlSyntax::lowerScheme() const {
    return asciiLower(scheme);
}

std::string UrlSyntax::lowerHost() const {
    return asciiLower(authority.bareHost());
}

bool UrlSyntax::isNetworkHttp() const {
    const std::string name = lowerScheme();
    return (name == "http" || name == "https") && hasAuthority && authority.valid && !authority.host.empty();
}

int32_t UrlSyntax::defaultPort() const {
    const std::string name = lowerScheme();
    return name == "http" ? 80 : name == "https" ? 443 : -1;
}

int32_t UrlSyntax::effectivePort() const {
    return authority.port >= 0 ? authority.port : defaultPort();
}

std::string UrlSyntax::requestPath() const {
    std::string target(path);
    if (!target.empty() && target[0] == '\\') target[0] = '/';
    if (target.empty() || target[0] != '/') target.insert(target.begin(), '/');
    return target;
}

std::string UrlSyntax::requestTarget() const {
    std::string target = requestPath();
    if (hasQuery) {
        target += '?';
        target += query;
    }
    return target;
}

} // namespace hostfoundation
