// What answers the URL checks that need a cross-domain policy file: given
// the check and the URL it is about, the provider grants or refuses it,
// now or once the policy documents it needs have arrived. The player has
// none unless one is installed; its checks are then refused.
#pragma once

#include <string>

namespace player {

class SecurityCheckRequest;
class SecurityContext;

class PolicyFileProvider {
public:
    virtual ~PolicyFileProvider() = default;
    // Answers the check through SecurityCheckRequest::complete (1 granted,
    // 0 refused), within this call or later on the main thread. A check
    // still held when the provider goes must be completed with 0 first.
    virtual void checkPolicy(SecurityCheckRequest* check, const std::string& url) = 0;
    // For a synchronous check: 1 granted, 0 refused, -1 not known without
    // waiting for a policy document.
    virtual int verdictNow(SecurityCheckRequest* check, const std::string& url) = 0;
    // A policy location content named (Security.loadPolicyFile and its
    // legacy twin), for the context that named it.
    virtual void loadPolicyFile(const std::string& url, SecurityContext* context) {
        (void)url;
        (void)context;
    }
    // A policy URL the provider had the player fetch ended: the URL it
    // asked for, the response's final URL, whether a document arrived, its
    // text (null without one) and the response headers (null for none).
    virtual void onHttpPolicyLoaded(const std::string& requestedUrl, const std::string& finalUrl, bool ok,
                                    const char* text, const std::string* headers) {
        (void)requestedUrl;
        (void)finalUrl;
        (void)ok;
        (void)text;
        (void)headers;
    }
};

} // namespace player
