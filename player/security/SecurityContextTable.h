// The player's table of security contexts and sandbox domains: decides which
// sandbox type a URL gets, shares one domain between the contexts of one
// origin and type, and makes the special contexts (settings, import,
// dynamic, copies for the root movie). It owns every context and domain it
// makes; removing one unlinks it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "player/security/SecurityContext.h"
#include "player/security/SecurityPattern.h"
#include "player/security/SecuritySettings.h"

namespace player {

class ApplicationHost;
class SecurityPlayer;

// Local-security enforcement, kept once for all players: {enforcement on,
// initialised, in use}. Once a sandbox type has been decided the
// enforcement byte no longer changes.
struct LocalSecurityEnforcement {
    bool enforcement = true;
    bool initialised = false;
    bool inUse = false;
    void set(bool value) {
        initialised = true;
        if (!inUse) enforcement = value;
    }
    bool enforced() const { return enforcement; }
};

// Create kinds of lookups: nothing is created, or creation with
// localWithFile or localWithNetwork asked for file URLs.
enum CreateKind : int { kCreateNone = 0, kCreateLocalWithFile = 1, kCreateLocalWithNetwork = 2 };

class SecurityContextTable {
public:
    SecurityContextTable(SecurityPlayer* player, const SecuritySettings* settings,
                         LocalSecurityEnforcement* enforcement, const ApplicationHost* host = nullptr);
    ~SecurityContextTable();
    SecurityContextTable(const SecurityContextTable&) = delete;
    SecurityContextTable& operator=(const SecurityContextTable&) = delete;

    SecurityContext* lookupOrCreate(const UrlResolution& url, int32_t version, bool currentScript, int mode,
                                    int createKind, SecuredContent* content, int ownerMode, const void* owner,
                                    bool skipLookup);
    SecurityContext* contextForUrl(const UrlResolution& url, int32_t version, bool currentScript,
                                   int createKind, SecuredContent* content, int ownerMode, const void* owner,
                                   bool skipLookup);
    SecurityContext* provisionalContextForUrl(const UrlResolution& url);
    SecurityContext* contextForUrlOrCreate(const UrlResolution& url, int32_t version);
    SecurityContext* settingsContext();
    SecurityContext* importContext(SecurityContext* importer, const UrlResolution& imported, bool openTarget,
                                   SecuredContent* content);
    SecurityContext* dynamicContext(SecurityContext* base, bool openTarget, bool currentScript,
                                    SecuredContent* content);
    SecurityContext* cloneContext(SecurityContext* context);

    SandboxDomain* domainFor(const UrlResolution& url, uint32_t type, bool isCurrent, SecuredContent* content,
                             int ownerMode, const void* owner);
    SandboxDomain* domainForUrl(const std::string& urlOrHost);
    uint32_t sandboxTypeForUrl(const UrlResolution& url, int32_t version, int createKind);
    bool isTrustedLocation(const std::string& url);
    const void* findCodeContextOwner(const SandboxDomain* domain) const;

    // The local-file violation handling for an accessor and a refused target.
    void handleLocalViolation(SecurityContext* accessor, SecurityContext* target);
    // Reports a refusal to the player's debugger interface while reporting is on.
    void report(int code, const std::string& first, const std::string& second) const;

    // Unlinks and destroys a context or a domain (contexts of a removed
    // domain must go first).
    void removeContext(SecurityContext* context);
    void removeDomain(SandboxDomain* domain);
    // Destroys every domain's queued check requests (player shutdown).
    void dropPendingRequests();
    void clear();

    SecurityPlayer* player() const { return player_; }
    const SecuritySettings& settings() const { return *settings_; }
    int dialogState() const { return dialogState_; }
    const std::list<SecurityContext*>& contexts() const { return contexts_; }
    const std::list<SandboxDomain*>& domains() const { return domains_; }

private:
    SecurityContext* createContext(const UrlResolution& url, uint32_t type, SecuredContent* content,
                                   int32_t version, bool currentScript, int mode, int ownerMode,
                                   const void* owner);
    SecurityContext* newContext(const UrlResolution& url);
    SandboxDomain* newDomain(const UrlResolution& url, uint32_t type, bool isCurrent, bool listed);
    std::unique_ptr<SandboxPolicy> policyFor(uint32_t type) const;
    bool isSettingsUrl(const UrlResolution& url) const;
    uint32_t localRule(int32_t version, int createKind) const;

    SecurityPlayer* player_;
    const SecuritySettings* settings_;
    LocalSecurityEnforcement* enforcement_;
    const ApplicationHost* host_;
    SecurityContext* settingsContext_ = nullptr;
    std::list<SandboxDomain*> domains_;
    std::list<SecurityContext*> contexts_;
    std::list<std::unique_ptr<SandboxDomain>> ownedDomains_;
    std::list<std::unique_ptr<SecurityContext>> ownedContexts_;
    int dialogState_ = 0;
    int dynamicCounter_ = 1;
    std::unique_ptr<SecurityPattern> urlPattern_;
    bool urlPatternFailed_ = false;
};

// 3 when the file URL's path lies in a trust path, else 0.
int isTrustedLocalPath(const SecuritySettings& settings, const std::string& fileUrl);

// The native path of a "file:" URL: percent escapes decoded, "." and ".."
// segments resolved; empty for other URLs, for an empty text and for a path
// that decodes to a NUL byte or climbs above the root.
std::string fileUrlToPath(const std::string& fileUrl);

} // namespace player
