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
};

} // namespace player
