#include "player/net/policy/PolicyFile.h"

#include <cstring>

#include "host/foundation/UrlSyntax.h"
#include "player/foundation/XmlTokenizer.h"
#include "player/security/NetAddress.h"
#include "player/security/SandboxDomain.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

constexpr int kTokenizerVersion = 10;

bool isWhiteByte(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The characters a header name may have: printable ASCII but space, '*',
// ',' and ':'.
bool isHeaderNameChar(char c) {
    return (c >= '!' && c <= ')') || c == '+' || (c >= '-' && c <= '9') || (c >= ';' && c <= '~');
}

bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equalsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

// The attribute of exactly that name, null when the tag has none.
const char* exactAttribute(const XmlToken& token, const char* name) {
    // The tokenizer keeps the last attribute first: the first one written
    // is the last of that name in the list.
    const char* found = nullptr;
    for (const XmlAttribute* a = token.attributes; a; a = a->next)
        if (a->name && std::strcmp(a->name, name) == 0) found = a->value;
    return found;
}

// "scheme://host:port" and nothing more: no user information, path, query
// or fragment, and a port from 1 to 65535.
bool parseSocketUrl(const std::string& url, std::string_view scheme, std::string* hostOut, int32_t* portOut) {
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url);
    const hostfoundation::UrlAuthority& authority = syntax.authority;
    if (!equalsIgnoringAsciiCase(syntax.scheme, scheme) || !syntax.hasAuthority || !authority.valid ||
        authority.hasUserInfo || authority.host.empty() || authority.port < 1 || !syntax.path.empty() ||
        syntax.hasQuery || syntax.hasFragment)
        return false;
    const int32_t port = authority.port;
    std::string host(authority.host);
    const std::string canonical = canonicalIpText(host);
    if (!canonical.empty())
        host = canonical;
    else if (!isPolicyHostName(host))
        return false;
    if (hostOut) *hostOut = host;
    if (portOut) *portOut = port;
    return true;
}

} // namespace

const char* policyMessageIdentifier(int32_t number) {
    switch (number) {
#define POLICY_MESSAGE(n, identifier)                                                                        \
    case n:                                                                                                  \
        return sizeof(#identifier) > 1 ? #identifier : "IDS_<?>";
#include "player/net/policy/PolicyMessages.def"
#undef POLICY_MESSAGE
    default:
        return "IDS_<?>";
    }
}

const char* metaPolicyName(int32_t code) {
    static const char* const kNames[] = {"",    "all", "by-content-type", "by-ftp-filename", "master-only",
                                         "none"};
    return code >= 1 && code <= 5 ? kNames[code] : "";
}

bool isPolicyHostName(std::string_view text) {
    if (text.empty()) return false;
    bool letter = false;
    for (char c : text) {
        if (c == ':') return false;
        if (isAsciiLetter(c) || c == '-') letter = true;
    }
    if (!letter) return false;
    if (text.front() == '.' || text.back() == '.') return false;
    if (text.find("..") != std::string_view::npos) return false;
    return text.front() != '[' && text.back() != ']';
}

bool isByteOrderMarkText(std::string_view token) {
    size_t at;
    if (token.size() >= 3 && uint8_t(token[0]) == 0xEF && uint8_t(token[1]) == 0xBB &&
        uint8_t(token[2]) == 0xBF)
        at = 3;
    else if (token.size() >= 2 && ((uint8_t(token[0]) == 0xFF && uint8_t(token[1]) == 0xFE) ||
                                   (uint8_t(token[0]) == 0xFE && uint8_t(token[1]) == 0xFF)))
        at = 2;
    else
        return false;
    for (; at < token.size(); ++at)
        if (!isWhiteByte(token[at])) return false;
    return true;
}

// ---- Locations

std::string canonicalPolicyUrl(const std::string& url) {
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url);
    if (syntax.scheme.empty() || !syntax.hasAuthority) return url;
    std::string out = url;
    const std::string_view host = syntax.authority.host;
    const std::string canonical = canonicalIpText(host);
    if (!canonical.empty()) out.replace(size_t(host.data() - url.data()), host.size(), canonical);
    return stripDefaultPort(out);
}

std::string makePolicyFileUrl(const std::string& url, int form) {
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url);
    switch (form) {
    case 0: {
        // The root of the URL's own authority, never of a path in its query.
        if (syntax.scheme.empty() || !syntax.hasAuthority) return url;
        const size_t end = size_t(syntax.authorityText.data() - url.data()) + syntax.authorityText.size();
        return url.substr(0, end) + "/crossdomain.xml";
    }
    case 1:
    case 3: {
        const std::string host(syntax.hasAuthority ? syntax.authority.host : std::string_view());
        if (form == 3) return "http://" + host + "/crossdomain.xml";
        return std::string(startsWithIgnoringAsciiCase(url, "tlssocket://") ? "tlssocket://"
                                                                            : "xmlsocket://") +
               host + ":843";
    }
    default:
        return url;
    }
}

std::string policyFileDirectory(const std::string& url) {
    const std::string decoded = decodeDotAndSlashEscapes(url);
    const size_t scheme = decoded.find("://");
    const size_t after = scheme == std::string::npos ? 0 : scheme + 3;
    size_t cut = decoded.find_first_of("?#", after);
    if (cut == std::string::npos) cut = decoded.size();
    const size_t slash = decoded.rfind('/', cut == 0 ? 0 : cut - 1);
    if (slash != std::string::npos && slash >= after) return decoded.substr(0, slash + 1);
    return decoded.substr(0, cut) + "/";
}

bool parseXmlSocketUrl(const std::string& url, std::string* host, int32_t* port) {
    return parseSocketUrl(url, "xmlsocket", host, port);
}

bool parseTlsSocketUrl(const std::string& url, std::string* host, int32_t* port) {
    return parseSocketUrl(url, "tlssocket", host, port);
}

// ---- The file

PolicyFile::PolicyFile(PolicyFileOwner* owner, SandboxDomain* hostDomain)
    : domain(hostDomain), owner_(owner) {}

PolicyFile::~PolicyFile() = default;

std::unique_ptr<PolicyFile> PolicyFile::forUrl(PolicyFileOwner* owner, SandboxDomain* domain,
                                               const std::string& location, bool isExplicit) {
    auto file = std::make_unique<PolicyFile>(owner, domain);
    file->url = canonicalPolicyUrl(location);
    file->isExplicit = isExplicit;
    file->directory = policyFileDirectory(file->url);
    file->master = equalsIgnoringAsciiCase(file->url, makePolicyFileUrl(file->url, 0));
    return file;
}

std::unique_ptr<PolicyFile> PolicyFile::forSocket(PolicyFileOwner* owner, SandboxDomain* domain,
                                                  const std::string& location, const std::string& host,
                                                  int32_t port, const SocketAddress* address,
                                                  bool isExplicit) {
    auto file = std::make_unique<PolicyFile>(owner, domain);
    file->socket = true;
    file->url = file->finalUrl = location;
    file->host = host;
    file->port = port;
    if (address && address->isValid()) file->address = SocketAddress::copyFrom(*address, port);
    file->isExplicit = isExplicit;
    file->timeoutApplies = !isExplicit;
    file->master = port == 843;
    file->directory = "xmlsocket://" + host;
    file->secondDirectory = "tlssocket://" + host;
    return file;
}

int32_t PolicyFile::scheme() const {
    if (socket) return 4;
    const std::string& text = finalUrl.empty() ? url : finalUrl;
    if (startsWithIgnoringAsciiCase(text, "http:")) return 1;
    if (startsWithIgnoringAsciiCase(text, "https:")) return 2;
    if (startsWithIgnoringAsciiCase(text, "ftp:")) return 3;
    return 0;
}

void PolicyFile::setFinalUrl(const std::string& text) {
    finalUrl = text;
    master = equalsIgnoringAsciiCase(finalUrl, makePolicyFileUrl(finalUrl, 0));
    directory = policyFileDirectory(finalUrl);
}

bool PolicyFile::covers(const std::string& target) const {
    std::string collapsed;
    if (!collapseDotDotSegments(decodeDotAndSlashEscapes(target), collapsed)) return false;
    const std::string text = canonicalPolicyUrl(collapsed) + "/";
    for (const std::string* prefix : {&directory, &secondDirectory}) {
        if (prefix->empty() || !startsWithIgnoringAsciiCase(text, *prefix)) continue;
        if (!socket) return true;
        const char next = text[prefix->size()];
        if (next == ':' || next == '/') return true;
    }
    return false;
}

void PolicyFile::message(PolicyLevel level, int32_t number, std::vector<std::string> args) const {
    if (owner_) owner_->logMessage(level, number, args);
}

// ---- Parsing

bool PolicyFile::parse(const char* text) {
    const bool accepted = text && parseTokens(text);
    if (!accepted) {
        accessRules_.clear();
        headerRules_.clear();
    }
    return accepted;
}

bool PolicyFile::parseTokens(const char* text) {
    XmlTokenizer tokenizer;
    tokenizer.setInput(const_cast<char*>(text), kTokenizerVersion, 0, 1, 1);
    XmlToken token;
    bool rootSeen = false, rootOpen = false, accessOpen = false, headersOpen = false, siteSeen = false;
    bool first = true;
    // Skips the rest of an element of another name: its nested elements and
    // text, up to its own closing tag.
    auto skipElement = [&](const std::string& name) {
        if (token.emptyElement) return true;
        if (!name.empty() && name[0] == '/') return false;
        std::vector<std::string> open{name};
        while (!open.empty()) {
            const int result = tokenizer.nextToken(&token);
            if (result != kXmlOk) return false;
            if (token.type == kXmlDeclaration || token.type == kXmlDocType) return false;
            if (token.type != kXmlElement) continue;
            const std::string inner = token.text ? token.text : "";
            if (!inner.empty() && inner[0] == '/') {
                if (inner.compare(1, std::string::npos, open.back()) != 0) return false;
                open.pop_back();
            } else if (!token.emptyElement) {
                open.push_back(inner);
            }
        }
        return true;
    };
    for (;;) {
        const int result = tokenizer.nextToken(&token);
        if (result == kXmlEnd) break;
        if (result != kXmlOk) return false;
        const bool isFirst = first;
        first = false;
        switch (token.type) {
        case kXmlDeclaration:
        case kXmlDocType:
            if (rootSeen) return false;
            continue;
        case kXmlText:
            if (isFirst && token.text && isByteOrderMarkText(token.text)) continue;
            return false;
        case kXmlElement:
            break;
        default:
            return false;
        }
        const std::string name = token.text ? token.text : "";
        if (!rootSeen && name != "cross-domain-policy") return false;
        if (rootSeen && !rootOpen) return false;
        if (name == "cross-domain-policy") {
            if (rootOpen) return false;
            rootSeen = true;
            rootOpen = !token.emptyElement;
        } else if (name == "/cross-domain-policy") {
            rootOpen = false;
        } else if (name == "site-control") {
            if (accessOpen || headersOpen || !token.emptyElement || siteSeen) return false;
            siteSeen = true;
            if (const char* value = exactAttribute(token, "permitted-cross-domain-policies"))
                applySiteControl(value);
        } else if (name == "allow-access-from" || name == "allow-http-request-headers-from") {
            if (accessOpen || headersOpen) return false;
            const bool access = name == "allow-access-from";
            const char* domainText = exactAttribute(token, "domain");
            const bool added = access ? addRule(kAccessRule, domainText, exactAttribute(token, "secure"),
                                                nullptr, exactAttribute(token, "to-ports"))
                                      : addRule(kHeaderRule, domainText, exactAttribute(token, "secure"),
                                                exactAttribute(token, "headers"), nullptr);
            if (!added)
                message(PolicyLevel::kWarning, kPolicyMsg85,
                        {name, domainText ? domainText : "", locationUrl()});
            if (!token.emptyElement) (access ? accessOpen : headersOpen) = true;
        } else if (name == "/allow-access-from") {
            if (!accessOpen) return false;
            accessOpen = false;
        } else if (name == "/allow-http-request-headers-from") {
            if (!headersOpen) return false;
            headersOpen = false;
        } else if (name == "tls-required" && socket && startsWithIgnoringAsciiCase(url, "xmlsocket://")) {
            // The host wants its sockets over TLS: the same location over
            // TLS is asked instead, and this answer grants nothing.
            auto tls = forSocket(owner_, domain, "tls" + url.substr(3), host, port, &address, isExplicit);
            if (address.isValid()) tls->address = address;
            if (owner_) owner_->adoptFile(std::move(tls));
            return false;
        } else if (!skipElement(name)) {
            return false;
        }
    }
    return rootSeen && !rootOpen && !accessOpen && !headersOpen;
}

bool PolicyFile::isPolicyDocument(const char* text) {
    if (!text) return true;
    XmlTokenizer tokenizer;
    tokenizer.setInput(const_cast<char*>(text), kTokenizerVersion, 0, 1, 1);
    XmlToken token;
    for (bool first = true;; first = false) {
        if (tokenizer.nextToken(&token) != kXmlOk) return true;
        if (token.type == kXmlDeclaration || token.type == kXmlDocType) continue;
        if (first && token.type == kXmlText && token.text && isByteOrderMarkText(token.text)) continue;
        return token.type == kXmlElement && token.text && std::strcmp(token.text, "cross-domain-policy") == 0;
    }
}

// ---- Rules

bool PolicyFile::addRule(int kind, const char* domainText, const char* secure, const char* headers,
                         const char* ports) {
    if (!domainText) return false;
    if (socket) {
        if (secure && !(address.isValid() && owner_ && owner_->isLocalAddress(address)))
            message(PolicyLevel::kWarning, kPolicyMsg86, {locationUrl(), host});
    } else if (scheme() != 2 && secure) {
        message(PolicyLevel::kWarning, kPolicyMsg91, {locationUrl()});
        secure = nullptr;
    }
    PolicyRule rule;
    if (!secure || equalsIgnoringAsciiCase(secure, "default"))
        rule.allowInsecure = scheme() != 2;
    else if (equalsIgnoringAsciiCase(secure, "true"))
        rule.allowInsecure = false;
    else if (equalsIgnoringAsciiCase(secure, "false"))
        rule.allowInsecure = true;
    else
        return false;
    if (kind == kHeaderRule) {
        auto names = parseHeaderList(headers);
        if (!names) return false;
        rule.headerNames = std::move(*names);
    }
    if (socket) {
        auto ranges = parsePortList(ports);
        if (!ranges) return false;
        rule.portRanges = std::move(*ranges);
    }
    const std::string_view text(domainText);
    if (text == "*" || (text.size() > 2 && text.substr(0, 2) == "*." && isPolicyHostName(text.substr(2))) ||
        isPolicyHostName(text)) {
        rule.domain = std::string(text);
    } else {
        NetAddress ip;
        if (!ip.parse(text, 1) && !ip.parse(text, 0)) return false;
        rule.domain = ip.format();
    }
    (kind == kHeaderRule ? headerRules_ : accessRules_).push_back(std::move(rule));
    return true;
}

std::optional<std::vector<PolicyHeaderName>> PolicyFile::parseHeaderList(const char* text) {
    if (!text || !*text) return std::nullopt;
    if (std::strcmp(text, "*") == 0) return std::vector<PolicyHeaderName>{{"*"}};
    std::vector<PolicyHeaderName> names;
    const char* p = text;
    for (;;) {
        const char* start = p;
        while (isHeaderNameChar(*p)) ++p;
        if (p == start) return std::nullopt;
        if (*p == '*') ++p;
        names.push_back({std::string(start, size_t(p - start))});
        if (*p == 0) break;
        if (*p != ',') return std::nullopt;
        ++p;
    }
    return names;
}

std::optional<std::vector<PolicyPortRange>> PolicyFile::parsePortList(const char* text) {
    if (!text || !*text) return std::nullopt;
    if (std::strcmp(text, "*") == 0) return std::vector<PolicyPortRange>{{true, 0, 0}};
    std::vector<PolicyPortRange> ranges;
    // A number with more digits than an int32 holds marks its entry bad
    // instead of wrapping into some other port.
    auto readNumber = [](const char*& p, int64_t* value, bool* overflow) {
        if (*p < '0' || *p > '9') return false;
        int64_t v = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (v <= INT32_MAX) v = v * 10 + (*p - '0');
            if (v > INT32_MAX) *overflow = true;
        }
        *value = v;
        return true;
    };
    const char* p = text;
    for (;;) {
        const char* entry = p;
        int64_t low = 0, high = 0;
        bool overflow = false;
        if (!readNumber(p, &low, &overflow)) return std::nullopt;
        high = low;
        if (*p == '-') {
            ++p;
            if (!readNumber(p, &high, &overflow)) return std::nullopt;
        }
        if (*p != 0 && *p != ',') return std::nullopt;
        if (port >= 1024 && low >= 1 && low <= 1023 && high >= 1024) low = 1024;
        const bool valid = !overflow && low >= 1 && low <= 65535 && high >= 1 && high <= 65535 &&
                           low <= high && (port < 1024 || low >= 1024);
        if (valid)
            ranges.push_back({false, int32_t(low), int32_t(high)});
        else
            message(PolicyLevel::kWarning, kPolicyMsg92,
                    {std::string(entry, size_t(p - entry)), locationUrl()});
        if (*p == 0) break;
        ++p;
    }
    if (ranges.empty()) return std::nullopt;
    return ranges;
}

// ---- Meta-policies

void PolicyFile::applySiteControl(const char* value) {
    if (!master) {
        message(PolicyLevel::kWarning, kPolicyMsg72, {locationUrl()});
        return;
    }
    if (!value) return;
    const std::string text(value);
    int32_t code = 0;
    if (text == "all") {
        code = kMetaPolicyAll;
    } else if (text == "by-content-type") {
        if (scheme() != 1 && scheme() != 2)
            return message(PolicyLevel::kError, kPolicyMsg73, {locationUrl()});
        code = kMetaPolicyByContentType;
    } else if (text == "by-ftp-filename") {
        if (scheme() != 3) return message(PolicyLevel::kError, kPolicyMsg74, {locationUrl()});
        code = kMetaPolicyByFtpFilename;
    } else if (text == "master-only") {
        code = kMetaPolicyMasterOnly;
    } else if (text == "none") {
        code = kMetaPolicyNone;
    } else if (text == "none-this-response") {
        return message(PolicyLevel::kError, kPolicyMsg75, {locationUrl()});
    } else {
        return message(PolicyLevel::kError, kPolicyMsg76, {locationUrl(), text});
    }
    if (!domain) return;
    SandboxDomain::MetaPolicy& pair = socket ? domain->socketMetaPolicy : domain->urlMetaPolicy;
    if (pair.source == kMetaSourceUnset)
        pair = {code, kMetaSourceSiteControl};
    else if (pair.source == kMetaSourceHeader && pair.code != code)
        message(PolicyLevel::kError, kPolicyMsg77, {text, locationUrl(), metaPolicyName(pair.code)});
}

void PolicyFile::parseMetaPolicyHeader(const std::string& value, bool* noneThisResponse) {
    if (noneThisResponse) *noneThisResponse = false;
    int32_t code = 0;
    bool conflict = false, ftp = false, unknown = false;
    for (size_t at = 0; at < value.size();) {
        while (at < value.size() && (value[at] == ' ' || value[at] == ',')) ++at;
        if (at >= value.size()) break;
        size_t end = value.find(',', at);
        if (end == std::string::npos) end = value.size();
        const std::string_view token = std::string_view(value).substr(at, end - at);
        at = end;
        int32_t found = 0;
        if (equalsIgnoringAsciiCase(token, "none-this-response")) {
            if (noneThisResponse) *noneThisResponse = true;
        } else if (equalsIgnoringAsciiCase(token, "all")) {
            found = kMetaPolicyAll;
        } else if (equalsIgnoringAsciiCase(token, "by-content-type")) {
            found = kMetaPolicyByContentType;
        } else if (equalsIgnoringAsciiCase(token, "master-only")) {
            found = kMetaPolicyMasterOnly;
        } else if (equalsIgnoringAsciiCase(token, "none")) {
            found = kMetaPolicyNone;
        } else if (equalsIgnoringAsciiCase(token, "by-ftp-filename")) {
            ftp = true;
        } else {
            unknown = true;
        }
        if (!found) continue;
        if (code && found != code) conflict = true;
        // The most restrictive value wins.
        if (!code || found > code) code = found;
    }
    bool previous = false;
    int32_t previousCode = 0;
    if (code && domain) {
        SandboxDomain::MetaPolicy& pair = domain->urlMetaPolicy;
        if (pair.source == kMetaSourceUnset || pair.code == code) {
            pair = {code, kMetaSourceHeader};
        } else {
            previous = true;
            previousCode = pair.code;
            if (!(pair.source == kMetaSourceHeader && pair.code > code)) pair = {code, kMetaSourceHeader};
        }
    }
    if (unknown) message(PolicyLevel::kError, kPolicyMsg67, {locationUrl(), value});
    if (ftp) message(PolicyLevel::kError, kPolicyMsg68, {locationUrl()});
    if (conflict) message(PolicyLevel::kError, kPolicyMsg69, {locationUrl(), value});
    if (previous)
        message(PolicyLevel::kError, kPolicyMsg70, {value, locationUrl(), metaPolicyName(previousCode)});
}

// ---- Matching

bool PolicyFile::allows(int kind, const std::string& requesterText, bool insecureRequester,
                        const std::vector<std::string>* headerNames, int32_t targetPort) const {
    // An IP requester is compared in the text the rules keep.
    std::string requester = requesterText;
    NetAddress ip;
    if (ip.parse(requester, 1) || ip.parse(requester, 0)) requester = ip.format();
    if (targetPort != 0) {
        if (!socket) return false;
        if (targetPort < 1024 && port >= 1024) return false;
    }
    const std::vector<PolicyRule>& rules = kind == kHeaderRule ? headerRules_ : accessRules_;
    for (const PolicyRule& rule : rules) {
        if (insecureRequester && !rule.allowInsecure) continue;
        if (targetPort != 0) {
            bool inRange = false;
            for (const PolicyPortRange& range : rule.portRanges)
                if (range.all || (range.low <= targetPort && targetPort <= range.high)) inRange = true;
            if (!inRange) continue;
        }
        if (headerNames) {
            bool every = true;
            for (const std::string& asked : *headerNames) {
                bool matched = false;
                for (const PolicyHeaderName& granted : rule.headerNames) {
                    const std::string& g = granted.name;
                    if (g == "*" ||
                        (g.size() > 1 && g.back() == '*'
                             ? startsWithIgnoringAsciiCase(asked, std::string_view(g).substr(0, g.size() - 1))
                             : equalsIgnoringAsciiCase(asked, g))) {
                        matched = true;
                        break;
                    }
                }
                if (!matched) {
                    every = false;
                    break;
                }
            }
            if (!every) continue;
        }
        const std::string& d = rule.domain;
        bool domainMatches;
        if (d == "*") {
            domainMatches = true;
        } else if (requester == "*") {
            domainMatches = false;
        } else if (d.size() > 2 && d.compare(0, 2, "*.") == 0) {
            const std::string_view suffix = std::string_view(d).substr(2);
            domainMatches =
                equalsIgnoringAsciiCase(requester, suffix) ||
                (requester.size() > suffix.size() && endsWithIgnoringAsciiCase(requester, suffix) &&
                 requester[requester.size() - suffix.size() - 1] == '.');
        } else {
            domainMatches = equalsIgnoringAsciiCase(requester, d);
        }
        if (domainMatches) return true;
    }
    return false;
}

} // namespace player
