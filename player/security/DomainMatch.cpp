#include "player/security/DomainMatch.h"

#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

#include <fstream>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace player {

bool isNetworkUrl(std::string_view url) {
    return startsWithIgnoringAsciiCase(url, "http://") || startsWithIgnoringAsciiCase(url, "https://") ||
           startsWithIgnoringAsciiCase(url, "ftp://") || startsWithIgnoringAsciiCase(url, "rtmp://");
}

namespace {

// The public suffix list as three rule sets, read once from the Debian
// package's copy.
struct SuffixRules {
    std::unordered_set<std::string> plain;
    std::unordered_set<std::string> wildcard;  // "*.x" stored as "x"
    std::unordered_set<std::string> exception; // "!a.x" stored as "a.x"
    bool loaded = false;
};

const SuffixRules& suffixRules() {
    static SuffixRules rules;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* path : {"/usr/share/publicsuffix/public_suffix_list.dat",
                                 "/usr/share/publicsuffix/effective_tld_names.dat"}) {
            std::ifstream in(path);
            if (!in) continue;
            std::string line;
            while (std::getline(in, line)) {
                const size_t end = line.find_first_of(" \t\r");
                if (end != std::string::npos) line.resize(end);
                if (line.empty() || line.compare(0, 2, "//") == 0) continue;
                std::string rule = asciiLower(line);
                if (rule[0] == '!')
                    rules.exception.insert(rule.substr(1));
                else if (rule.compare(0, 2, "*.") == 0)
                    rules.wildcard.insert(rule.substr(2));
                else
                    rules.plain.insert(rule);
            }
            rules.loaded = !rules.plain.empty();
            if (rules.loaded) break;
        }
    });
    return rules;
}

// Length of the public suffix at the end of a lower-case host, in labels.
int suffixLabelCount(const SuffixRules& rules, const std::string& host) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < host.size(); ++i)
        if (host[i] == '.') starts.push_back(i + 1);
    const int labels = int(starts.size());
    // Longest match wins; an exception rule takes one label off its match.
    for (int k = 0; k < labels; ++k) {
        const std::string tail = host.substr(starts[k]);
        if (rules.exception.count(tail)) return labels - k - 1;
        if (rules.plain.count(tail)) return labels - k;
        if (k + 1 < labels && rules.wildcard.count(host.substr(starts[k + 1]))) return labels - k;
    }
    return 1; // the default rule "*"
}

std::string domainOfResolution(const UrlResolution& resolution, bool exact, bool withPort = true) {
    std::string domain = resolution.domain();
    if (domain.empty()) return domain;
    const std::string canonical = canonicalIpText(resolution.host());
    // The port, when the domain text has one, stays with its host.
    const size_t portAt = domain.size() > resolution.host().size() ? resolution.host().size() : domain.size();
    const std::string port = withPort ? domain.substr(portAt) : std::string();
    if (!canonical.empty()) return canonical + port;
    if (exact) return domain;
    const std::string host = registrableDomain(domain.substr(0, portAt));
    return host.empty() ? std::string() : host + port;
}

} // namespace

std::string registrableDomain(std::string_view hostText) {
    std::string host = asciiLower(hostText);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty() || !canonicalIpText(host).empty() || host.find('%') != std::string::npos ||
        host.find(':') != std::string::npos)
        return host;
    const SuffixRules& rules = suffixRules();
    if (!rules.loaded) return host;
    const int suffix = suffixLabelCount(rules, host);
    // Keep one label more than the suffix; a host that is a suffix itself
    // is its own domain (and so matches only itself).
    size_t start = host.size();
    for (int labels = 0; labels <= suffix; ++labels) {
        const size_t dot = start == 0 ? std::string::npos : host.rfind('.', start - 1);
        if (dot == std::string::npos) return host;
        start = dot;
    }
    return host.substr(start + 1);
}

std::string domainUrlOf(std::string_view url, bool exact) {
    if (isNetworkUrl(url)) return domainOfResolution(UrlResolution(url), exact);
    if (startsWithIgnoringAsciiCase(url, "xmlsocket://")) {
        std::string text = "http://" + std::string(url.substr(12)) + "/";
        return domainOfResolution(UrlResolution(text), exact);
    }
    UrlResolution resolution(url);
    if (resolution.kind() == UrlSchemeKind::kFileNetworkHost)
        return domainOfResolution(UrlResolution("http://" + resolution.host() + "/"), exact);
    return std::string(url);
}

std::string domainText(const UrlResolution& url, SecurityContext* context, bool exact) {
    if (url.isFile()) return "local";
    if (url.url().empty()) return {};
    if (!exact && context) {
        if (context->isDomainPrivileged()) {
            exact = true;
        } else {
            exact = context->getExactSettings();
            context->lockExactSettings();
        }
    }
    if (url.isHttpOrFtp()) {
        std::string host = url.domainHost();
        ipHostToHttpUrl(host);
        return domainUrlOf(host, exact);
    }
    return domainUrlOf(url.url(), exact);
}

bool sameDomain(std::string_view a, std::string_view b, bool exact) {
    std::string da = domainUrlOf(a, exact);
    std::string db = domainUrlOf(b, exact);
    return !da.empty() && equalsIgnoringAsciiCase(da, db);
}

bool isSameDomainUrl(std::string_view url, std::string_view other, bool exact) {
    if (!isNetworkUrl(url) && UrlResolution(url).kind() != UrlSchemeKind::kFileNetworkHost) return false;
    return sameDomain(url, other, exact);
}

bool isSameHostAtAnyPort(std::string_view allowed, std::string_view url, bool exact) {
    if (!isNetworkUrl(allowed) || !isNetworkUrl(url)) return false;
    const UrlResolution host(allowed);
    if (!host.isHttpOrFtp() || host.hostPort() != -1) return false;
    const std::string da = domainOfResolution(host, exact, false);
    const std::string db = domainOfResolution(UrlResolution(url), exact, false);
    return !da.empty() && equalsIgnoringAsciiCase(da, db);
}

} // namespace player
