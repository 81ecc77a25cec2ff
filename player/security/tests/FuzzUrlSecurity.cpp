// The URL texts the security checks decide on: any bytes, split at the
// first zero byte into two URLs, parsed, compared by domain and quoted into
// patterns. Checks: no crash, no hang; a parsed host never holds the
// characters that end an authority or the user information before it; a
// domain comparison is symmetric, and a URL with a domain is of its own
// domain; a quoted text matches itself exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "player/security/DomainMatch.h"
#include "player/security/SecurityPattern.h"
#include "player/security/UrlResolution.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkHost(const std::string& host) {
    for (char c : host) check(c != '/' && c != '\\' && c != '@');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t split = all.find('\0');
    const std::string_view a = all.substr(0, split);
    const std::string_view b = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);

    for (std::string_view text : {a, b}) {
        player::UrlResolution url(text);
        if (url.hasAuthority()) {
            checkHost(url.host());
            checkHost(url.authorityHost());
        }
        (void)url.domain();
        (void)player::isNetworkUrl(text);
        (void)player::registrableDomain(url.host());
        for (bool exact : {true, false}) {
            const std::string domain = player::domainUrlOf(text, exact);
            if (!domain.empty()) check(player::sameDomain(text, text, exact));
        }
    }
    for (bool exact : {true, false}) {
        check(player::sameDomain(a, b, exact) == player::sameDomain(b, a, exact));
        (void)player::isSameDomainUrl(a, b, exact);
    }

    // A quoted text is a pattern that matches exactly its own bytes.
    const std::string quoted = player::SecurityPattern::quote(a);
    if (auto pattern = player::SecurityPattern::compile(quoted, size & 1)) {
        const auto groups = pattern->match(a);
        check(groups && !groups->empty() && (*groups)[0].start == 0 && (*groups)[0].length == a.size());
    } else {
        std::abort();
    }
    // The pattern that splits an imported file's URL into scheme and host.
    static const auto urlPattern = player::SecurityPattern::compile("^ ( [A-Za-z0-9]+ : /* ) [^/]+ /", true);
    for (std::string_view text : {a, b})
        if (auto groups = urlPattern->match(text))
            for (const auto& g : *groups) check(g.start <= text.size() && g.length <= text.size() - g.start);
    return 0;
}
