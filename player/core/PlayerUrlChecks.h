// The player's URL checks: what a context may do with a URL (the
// classification of a request, the security checks of other domains' data
// that may need a policy file), the URL resolution content uses, script
// access between contexts and to the page that hosts the player, where a
// window may be navigated, and the embedding's permissions
// (UrlChecks.cpp, ScriptAccess.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/PlayerPart.h"
#include "player/security/UrlResolution.h"

namespace player {

class PolicyFileProvider;
class ScriptObject;
class SecurityCheckRequest;
class SecurityContext;

class PlayerUrlChecks final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // Request kinds of classifyUrl.
    enum UrlRequestKind : int32_t {
        kUrlKindObjectData = 1,
        kUrlKindLoad = 2,
        kUrlKindLoadOther = 3,
        kUrlKindNavigate = 5,
    };
    // Classification results of classifyUrl.
    enum UrlVerdict : int32_t {
        kUrlNoDecision = 0,
        kUrlAllowed = 1,
        kUrlLocalFileRefused = 5,
        kUrlLocalWithFileForbidden = 6,
        kUrlMalformedScheme = 7,
        kUrlNetworkForbidden = 8,
        kUrlBlockedPort = 9,
        kUrlScriptingLoad = 10,
        kUrlNotPrivileged = 11,
    };
    // What the context may do with the URL for a request of the kind.
    int32_t classifyUrl(const std::string& url, SecurityContext* context, int32_t kind,
                        bool privilegedRequired = false);
    // Answers the check through its completion now, or hands it to the
    // policy-file check (which answers later).
    void checkUrlSecurity(SecurityCheckRequest* check);
    // The policy-file manager's decision for a check under legacy domain
    // matching; false when it refused or dropped the check.
    bool legacyDomainDecision(SecurityCheckRequest* check);
    // A check that needs a cross-domain policy file: the installed policy
    // provider answers it; without one it is refused. A synchronous check
    // the provider cannot answer at once is dropped (left pending).
    void startPolicyFileCheck(SecurityCheckRequest* check, const std::string& url);
    void setPolicyFileProvider(PolicyFileProvider* provider) { policyProvider_ = provider; }
    PolicyFileProvider* policyFileProvider() const { return policyProvider_; }
    // A policy-file location content registered, consulted when a later load
    // of that content needs a policy file; the installed provider hears it.
    struct PolicyFileRegistration {
        std::string url;
        SecurityContext* context;
    };
    void registerPolicyFile(const std::string& url, SecurityContext* context);
    const std::vector<PolicyFileRegistration>& policyFileRegistrations() const { return policyFiles_; }
    // 2 forbids network access; nothing in the player sets it.
    int32_t localSandboxMode() const { return localSandboxMode_; }
    // Set while the view handles a mouse release or a key.
    bool userActionInProgress() const { return userAction_ != 0; }
    void setUserActionInProgress(bool on) { userAction_ = on ? 1 : 0; }
    // A privileged request runs: content it runs counts as privileged
    // meanwhile (nested; never below none).
    void enterPrivilegedCall() { ++privilegedCallDepth_; }
    void leavePrivilegedCall() {
        if (privilegedCallDepth_ > 0) --privilegedCallDepth_;
    }
    bool inPrivilegedCall() const { return privilegedCallDepth_ > 0; }
    // Counts what a privileged request runs as privileged while it lives,
    // also when the call unwinds.
    class PrivilegedCallScope {
    public:
        PrivilegedCallScope(PlayerUrlChecks& checks, bool privileged)
            : checks_(privileged ? &checks : nullptr) {
            if (checks_) checks_->enterPrivilegedCall();
        }
        ~PrivilegedCallScope() {
            if (checks_) checks_->leavePrivilegedCall();
        }
        PrivilegedCallScope(const PrivilegedCallScope&) = delete;
        PrivilegedCallScope& operator=(const PrivilegedCallScope&) = delete;

    private:
        PlayerUrlChecks* checks_;
    };

    // URL resolution for content: against the context's URL, the player's
    // base URL without one (or with the application-content flag), the
    // base-URL override when set ("." the base URL itself).
    UrlResolution resolveUrl(const std::string& text, const SecurityContext* context);
    UrlResolution resolveUrlAbsolute(const std::string& text, const SecurityContext* context);
    UrlResolution resolveUrlForHook(const std::string& text, const SecurityContext* context);
    UrlResolution resolveUrlWithBase(const std::string& text, const std::string& base);
    const std::string& baseUrl() const { return baseUrl_; }

    // The embedding's permissions (script access to the host page 0 unset,
    // 1 "always", 2 "never", 3 "sameDomain"; networking 0 "all", 1
    // "internal", 2 "none"), set when the player is made.
    void setHostPermissions(int32_t scriptAccess, int32_t networking, bool fullScreen,
                            bool interactiveFullScreen);
    std::string allowScriptAccessText() const;
    std::string allowNetworkingText() const;
    // Whether the networking permission is other than "all".
    bool networkingRestricted() const { return networkingMode_ != 0; }
    bool isFullScreenAllowed() const { return fullScreenAllowed_ || fullScreenInteractiveAllowed_; }
    bool isFullScreenInteractiveAllowed() const { return fullScreenInteractiveAllowed_ != 0; }
    bool canAccessObject(const ScriptObject* object, int32_t mode) const;
    // May the content script (navigation false) or replace (true) the page
    // that hosts the player.
    bool canAccessHostPage(SecurityContext* content, bool navigation);
    // The hosting page's context; status 0 known, 1 unknown, other values
    // failures.
    SecurityContext* securityContextForUrl(int32_t& status, bool navigation);
    bool isNavigationAllowed(const std::string& url, SecurityContext* context, bool userInitiated);
    // The private window name of local content for a window name.
    std::string mapWindowName(const std::string& name);
    // The trusted domain suffix is a setting, empty: no domain is trusted
    // by name.
    void setTrustedDomainSuffix(const std::string& suffix) { trustedDomainSuffix_ = suffix; }
    bool isTrustedDomainContent() const;
    bool isDeviceFontEnumerationDisabled(const SecurityContext* context) const;

private:
    struct WindowNameMapElt {
        std::string windowName;
        std::string mappedName;
    };
    std::vector<PolicyFileRegistration> policyFiles_;
    PolicyFileProvider* policyProvider_ = nullptr;
    int32_t localSandboxMode_ = 0;
    int32_t privilegedCallDepth_ = 0;
    uint8_t userAction_ = 0;
    uint8_t applicationContent_ = 0;
    std::string baseUrl_;
    std::string baseUrlOverride_;
    int32_t scriptAccessMode_ = 0;
    int32_t networkingMode_ = 0;
    uint8_t fullScreenAllowed_ = 1;
    uint8_t fullScreenInteractiveAllowed_ = 1;
    std::string trustedDomainSuffix_;
    std::vector<WindowNameMapElt> windowNames_;
};

// The URL checks of a player, for code that needs no more of it.
PlayerUrlChecks& urlChecksOf(CorePlayer& player);

} // namespace player
