#include "player/security/RedirectedUrl.h"

#include "host/foundation/UrlSyntax.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

bool beginsPlainHttp(const std::string& text) {
    return startsWithIgnoringAsciiCase(text, "http://");
}

// Everything after "scheme://authority": the path with its query and
// fragment ("/" for an empty path, never a path read inside the query).
std::string pathAfterAuthorityOf(const std::string& text) {
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(text);
    if (syntax.scheme.empty() || !syntax.hasAuthority) return std::string();
    std::string path = syntax.requestTarget();
    if (syntax.hasFragment) path += "#" + std::string(syntax.fragment);
    return path;
}

} // namespace

std::string redirectedRequestUrl(const std::string& redirect, const std::string& target, bool wholeUrl) {
    if (wholeUrl) {
        const size_t redirectSlash = redirect.rfind('/');
        const size_t targetSlash = target.rfind('/');
        if (redirectSlash == std::string::npos) return std::string();
        return redirect.substr(0, redirectSlash) +
               (targetSlash == std::string::npos ? "/" + target : target.substr(targetSlash));
    }
    UrlResolution root;
    if (!UrlResolution(redirect).siteRoot(root)) return std::string();
    std::string result = root.url();
    if (beginsPlainHttp(target) != beginsPlainHttp(redirect)) {
        // This request's scheme with the redirect target's site.
        const size_t scheme = result.find("://");
        if (scheme == std::string::npos) return std::string();
        result = (beginsPlainHttp(target) ? "http://" : "https://") + result.substr(scheme + 3);
    }
    if (!result.empty() && result.back() == '/') result.pop_back();
    return result + pathAfterAuthorityOf(target);
}

} // namespace player
