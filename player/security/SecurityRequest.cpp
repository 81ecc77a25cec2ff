#include "player/security/SecurityRequest.h"

#include "player/foundation/ContentVersions.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityPlayer.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

// Content older than version 8 keeps its allow entries in its domain
// records; newer content in its context.
void addRequestedEntry(SecurityContext* context, const AllowEntry& entry) {
    if (context->version >= contentversion::kLocalSandboxes) {
        context->allowList.push_back(entry);
        return;
    }
    for (SandboxDomain* domain : {context->currentDomain, context->legacyDomain})
        if (domain) domain->allowList.push_back(entry);
}

// A host or a URL as a URL text. An IP address alone is a host in its normal
// form (IPv6 in brackets), even where its colons look like a scheme's.
std::string requestedUrlText(const std::string& text) {
    const std::string ip = canonicalIpText(text);
    return ip.empty() ? normalizeHostUrl(text) : "http://" + ip;
}

} // namespace

bool SecurityRequest::run() {
    result = false;
    if (!player) return false;
    SecurityContext* context = player->currentContext();
    if (!context) return false;
    if (kind == kRequestPolicyFile) {
        if (texts.empty() || texts[0].empty()) return false;
        player->loadPolicyFile(requestedUrlText(texts[0]), context);
        result = true;
        return true;
    }
    if (kind != kRequestAllowDomains && kind != kRequestAllowInsecureDomains) return false;
    // Old content was never told apart by scheme, so what it allows it also
    // allows from insecure connections.
    const bool insecure =
        kind == kRequestAllowInsecureDomains ||
        (!context->isDomainPrivileged() && context->version < contentversion::kExactDomainMatching);
    for (const std::string& text : texts) {
        AllowEntry entry;
        entry.insecureAllowed = insecure;
        if (text == "*") {
            entry.wildcard = true;
            entry.url.set("*");
        } else {
            entry.url.set(requestedUrlText(text));
        }
        addRequestedEntry(context, entry);
        result = true;
    }
    return result;
}

} // namespace player
