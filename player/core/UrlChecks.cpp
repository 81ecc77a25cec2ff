// The player's URL checks: the classification of a URL for the context
// that asks for it, the security check requests that loads of other
// domains' data go through, and the URL resolution content uses.
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerUrlChecks.h"
#include "player/core/PolicyFileProvider.h"
#include "player/core/UrlSecurity.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/ContentVersions.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace player {

namespace {

const char* const kLocalWithFileForbiddenSchemes[] = {
    "telnet:", "news:", "gopher:", "imap:",   "nntp:", "snews:",
    "wais:",   "pop3:", "rtsp:",   "rlogin:", "mms:",  "view-source:"};

bool isLocalWithFileForbiddenScheme(const std::string& url) {
    for (const char* scheme : kLocalWithFileForbiddenSchemes)
        if (startsWithIgnoringAsciiCase(url, scheme)) return true;
    return false;
}

// A resolution the classification can say something about: a network URL
// with a host, or a file URL in one of the three local forms.
bool isClassifiableResolution(const UrlResolution& url) {
    if (!url.isFile()) return !url.host().empty();
    const std::string& text = url.url();
    if (startsWithIgnoringAsciiCase(text, "file://")) return true;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') return true;
    return text.size() >= 2 && ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z') &&
           (text[1] == ':' || text[1] == '|');
}

// Answers a synchronous check into the int its user data points at.
void storeSyncCheckResult(SecurityCheckRequest* check, int result) {
    if (check->userData) *static_cast<int*>(check->userData) = result == 1 ? 1 : 4;
}

// A socket address: "host:port" with a decimal port, or an IPv6 literal in
// brackets followed by ":port".
bool isSocketAddressText(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    for (size_t i = colon + 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    const std::string host = text.substr(0, colon);
    if (host.front() == '[') return host.back() == ']' && !canonicalIpText(host).empty();
    return host.find_first_of("/?#@ ") == std::string::npos;
}

bool isListedScheme(const UrlResolution& url) {
    return url.isRecognisedScheme();
}

} // namespace

bool PlayerLegacy::isPrivilegedContext(const SecurityContext* context) const {
    if (context && context->currentDomain &&
        (context->currentDomain->isApplication() || context->currentDomain->privileged))
        return true;
    const PlayerUrlChecks& checks = player_.urlChecks();
    return checks.userActionInProgress() || player_.globals_->settings.overrideUserInvokedActions != 0 ||
           checks.inPrivilegedCall();
}

int32_t PlayerUrlChecks::classifyUrl(const std::string& url, SecurityContext* context, int32_t kind,
                                     bool privilegedRequired) {
    SandboxDomain* domain = context ? context->domain() : nullptr;
    if (url.empty() || !domain) return kUrlNoDecision;
    if (privilegedRequired && !player_.legacy().isPrivilegedContext(context)) return kUrlNotPrivileged;
    if (!domain->privileged && localSandboxMode_ == 2) return kUrlNetworkForbidden;
    // The platform folder of mounted volumes, which may begin a URL with a
    // name of any form, does not exist here.
    if (!hasWellFormedScheme(url)) return kUrlMalformedScheme;
    if (startsWithIgnoringAsciiCase(url, "mhtml:")) return kUrlMalformedScheme;
    const uint32_t type = domain->sandboxType;
    if (type == kSandboxLocalWithFile && isLocalWithFileForbiddenScheme(url))
        return kUrlLocalWithFileForbidden;
    if (kind != kUrlKindNavigate && isScriptingUrl(url)) return kUrlScriptingLoad;
    const UrlResolution resolved = resolveUrlForHook(url, context);
    if (!isClassifiableResolution(resolved)) return kUrlAllowed;
    const bool file = resolved.isFile();
    if (type != kSandboxLocalTrusted && type != kSandboxApplication && resolved.isHttpOrFtp() &&
        isBlockedPort(resolved.port(), resolved.kind() == UrlSchemeKind::kFtp))
        return kUrlBlockedPort;
    bool violation = false;
    if (SandboxPolicy* policy = domain->policy()) {
        const int verdict = policy->urlRequestVerdict(resolved, context, &player_.security_, kind);
        if (verdict == 1) return kUrlAllowed;
        if (verdict == 6)
            violation = true;
        else if (verdict != 0)
            return verdict;
    }
    auto localViolation = [&] {
        if (SecurityContextTable* table = player_.settings().securityContexts())
            table->handleLocalViolation(context, table->provisionalContextForUrl(resolved));
        return kUrlLocalWithFileForbidden;
    };
    if (violation) return localViolation();
    switch (type) {
    case kSandboxLocalTrusted:
        return kUrlAllowed;
    case kSandboxLocalWithFile:
        return file ? kUrlAllowed : localViolation();
    case kSandboxLocalWithNetwork:
        if (!file) return kUrlAllowed;
        if (kind == kUrlKindLoad || kind == kUrlKindLoadOther) return kUrlAllowed;
        return kind == kUrlKindObjectData || kind == kUrlKindNavigate ? kUrlLocalFileRefused : kUrlNoDecision;
    default:
        return file ? kUrlLocalFileRefused : kUrlAllowed;
    }
}

void PlayerUrlChecks::startPolicyFileCheck(SecurityCheckRequest* check, const std::string& url) {
    if (!policyProvider_) {
        SecurityCheckRequest::complete(check, 0);
        return;
    }
    if (!check->synchronous) {
        policyProvider_->checkPolicy(check, url);
        return;
    }
    // Nobody would hear a later answer: what is not known now stays
    // pending and the check goes.
    const int verdict = policyProvider_->verdictNow(check, url);
    if (verdict < 0)
        delete check;
    else
        SecurityCheckRequest::complete(check, verdict == 1 ? 1 : 0);
}

void PlayerUrlChecks::checkUrlSecurity(SecurityCheckRequest* check) {
    if (!check) return;
    SecurityContext* context = check->context();
    // A navigation's check answers by the rules for opening URLs, not by
    // those for reading data: any site may be navigated to.
    if (check->argument() == kUrlKindNavigate) {
        SecurityCheckRequest::complete(
            check,
            context && classifyUrl(check->firstUrl(), context, kUrlKindNavigate) == kUrlAllowed ? 1 : 0);
        return;
    }
    SandboxDomain* domain = context ? context->domain() : nullptr;
    if (!domain) {
        SecurityCheckRequest::complete(check, 0);
        return;
    }
    if (domain->privileged) {
        SecurityCheckRequest::complete(check, 1);
        return;
    }
    if (SandboxPolicy* policy = domain->policy(); policy && policy->skipsPolicyFileCheck()) {
        SecurityCheckRequest::complete(check, 1);
        return;
    }
    const uint32_t type = domain->sandboxType;
    if (type == kSandboxLocalTrusted || type == kSandboxLocalWithFile) {
        SecurityCheckRequest::complete(check, 1);
        return;
    }
    std::string url = check->secondUrl();
    // Every socket connection of other content needs the host's socket
    // policy.
    if (startsWithIgnoringAsciiCase(url, "xmlsocket://") ||
        startsWithIgnoringAsciiCase(url, "tlssocket://")) {
        startPolicyFileCheck(check, url);
        return;
    }
    UrlResolution resolution(url);
    // A socket address ("host:port") reads as a URL of an unknown scheme;
    // it is a connection to another host all the same, never allowed
    // unchecked.
    const bool socketText = !isNetworkUrl(url) && isSocketAddressText(url);
    if (!isListedScheme(resolution) && !socketText) {
        resolution = context->version >= contentversion::kLocalSandboxes || type == kSandboxLocalWithNetwork
                         ? resolveUrlForHook(url, context)
                         : resolveUrl(url, context);
        url = resolution.url();
        const std::string canonical = canonicalIpText(resolution.host());
        if (!canonical.empty() && canonical != resolution.host()) {
            const size_t at = url.find(resolution.host());
            if (at != std::string::npos) url.replace(at, resolution.host().size(), canonical);
        }
        if (!isListedScheme(resolution)) {
            SecurityCheckRequest::complete(check, 1);
            return;
        }
    }
    const bool fileUrl = resolution.isFile();
    const bool network = isNetworkUrl(url);
    const bool socket =
        !network && !(type == kSandboxLocalWithNetwork && fileUrl) && isSocketAddressText(url);
    if (!network && !socket && !(type == kSandboxLocalWithNetwork && fileUrl)) {
        SecurityCheckRequest::complete(check, 0);
        return;
    }
    if (type == kSandboxLocalWithNetwork) {
        if (!fileUrl || socket)
            startPolicyFileCheck(check, url);
        else
            SecurityCheckRequest::complete(check, 1);
        return;
    }
    const bool exact = check->argument() != 0;
    if (socket || (exact && startsWithIgnoringAsciiCase(url, "https:") &&
                   !startsWithIgnoringAsciiCase(check->firstUrl(), "https:"))) {
        startPolicyFileCheck(check, url);
        return;
    }
    if (sameDomain(check->firstUrl(), url, exact))
        SecurityCheckRequest::complete(check, 1);
    else
        startPolicyFileCheck(check, url);
}

int PlayerSecurity::checkUrlSecurityNow(SecurityContext* context, const std::string& url) {
    if (!context) return 0;
    // 3 stays when the check is left pending (a policy file to wait for):
    // the request then belongs to whoever holds it.
    int result = 3;
    auto* check = new SecurityCheckRequest(this, context, storeSyncCheckResult, context->urlText(), url,
                                           std::string(), std::string(), 1, true, false);
    check->userData = &result;
    check->synchronous = true;
    player_.urlChecks().checkUrlSecurity(check);
    return result;
}

bool PlayerUrlChecks::legacyDomainDecision(SecurityCheckRequest* check) {
    if (!check) return false;
    if (player_.closing() || player_.quitting().contentError()) {
        delete check;
        return false;
    }
    SecurityContext* context = check->context();
    SandboxDomain* domain = context ? context->domain() : nullptr;
    const bool applies = domain && domain->sandboxType != kSandboxLocalWithNetwork &&
                         check->argument() == 2 && check->firstFlag() &&
                         sameDomain(check->firstUrl(), check->secondUrl(), false);
    if (!applies) {
        SecurityCheckRequest::complete(check, 0);
        return false;
    }
    int decision = player_.globals_->settings.legacyDomainMatching;
    if (decision != 2 && decision != 3) {
        // The user's answer for the domain: nothing stores one here, so the
        // check waits on the domain for it.
        domain->queueRequest(check);
        return true;
    }
    SecurityCheckRequest::complete(check, decision == 3 ? 1 : 0);
    return decision == 3;
}

// ---- Resolution

UrlResolution PlayerUrlChecks::resolveUrlWithBase(const std::string& text, const std::string& base) {
    if (auto* core = dynamic_cast<PlayerQvmCore*>(player_.vmCore_)) {
        std::string answer;
        if (core->resolveRelativeApplicationUrl(base.c_str(), text.c_str(), &answer))
            return UrlResolution(answer);
    }
    return UrlResolution(joinUrlText(text, base));
}

UrlResolution PlayerUrlChecks::resolveUrl(const std::string& text, const SecurityContext* context) {
    std::string base;
    if (!context || applicationContent_) {
        base = baseUrl_;
        if (!baseUrlOverride_.empty() && baseUrlOverride_ != ".") base = baseUrlOverride_;
    } else {
        base = context->urlText();
    }
    return resolveUrlWithBase(text, base);
}

UrlResolution PlayerUrlChecks::resolveUrlAbsolute(const std::string& text, const SecurityContext* context) {
    if (!baseUrlOverride_.empty()) return resolveUrl(text, context);
    return UrlResolution(text);
}

UrlResolution PlayerUrlChecks::resolveUrlForHook(const std::string& text, const SecurityContext* context) {
    return resolveUrl(text, context);
}

} // namespace player
