// The security identity of loaded content, or of a URL the player deals
// with for content: its URL, its file version and its two sandbox domains
// (the current one, and the legacy one of content of version 6 and below).
// The checks that everything else asks live here.
#pragma once

#include <cstdint>
#include <string>

#include "player/security/AllowEntry.h"
#include "player/security/SandboxDomain.h"
#include "player/security/UrlResolution.h"

namespace player {

class SecuredContent;
class SecurityContextTable;

class SecurityContext {
public:
    SecurityContext(SecurityContextTable* table, const UrlResolution& url);
    virtual ~SecurityContext();
    SecurityContext(const SecurityContext&) = delete;
    SecurityContext& operator=(const SecurityContext&) = delete;

    // Kind 1 the legacy domain, kind 2 the current one, any other kind the
    // effective domain.
    SandboxDomain* domain(int kind = 0) const;
    bool usesCurrentDomain() const;
    uint32_t sandboxType() const;
    const char* sandboxTypeName() const;
    bool isDomainPrivileged() const { return currentDomain && currentDomain->privileged; }
    SandboxPolicy* domainPolicy() const;
    const std::string& urlText() const { return url.url(); }
    // Follows the parents of child contexts, then the importer's URL of an
    // import context.
    const UrlResolution& effectiveUrl() const;
    const std::string& effectiveUrlText() const { return effectiveUrl().url(); }
    SecuredContent* scriptPlayer() const { return content; }

    // 1 allow, 0 deny; mode 1 reports refusals and runs the local-file
    // violation handling.
    static bool canAccess(SecurityContext* accessor, SecurityContext* target, int mode);
    // 1 allowed; other values refuse (2 no target or refused, 5 local content
    // reaching an open local resource, or the player's URL check answer).
    static int accessResultTo(SecurityContext* accessor, SecurityContext* target);
    static bool canScriptBetween(SecurityContext* a, SecurityContext* b);
    // Scripting between this context and the root movie's; the strict form
    // refuses at once when only the root is content of the current machine.
    bool canScriptRoot(bool strict = false);

    bool getExactSettings() const;
    void setExactSettings(bool value);
    bool isExactSettingsLocked() const;
    void lockExactSettings();

    void addAllowEntry(const UrlResolution& url, bool insecure);
    void addWildcardAllowEntry(bool insecure);

    UrlResolution url;
    bool openTarget = false;
    bool cloned = false;
    bool provisional = false;
    bool scopeMark = false;
    int32_t version = 0;
    bool currentScriptContent = false;
    bool useSecondUrl = false;
    bool isChild = false;
    bool localTrustedMayAccessApplication = false;
    SecurityContext* parent = nullptr;
    UrlResolution secondUrl;
    int32_t accessOverride = 0;
    SecurityContext* self = nullptr;
    SandboxDomain* currentDomain = nullptr;
    SandboxDomain* legacyDomain = nullptr;
    SecurityContextTable* table;
    SecuredContent* content = nullptr;
    const void* owner = nullptr;
    AllowList allowList;
    bool exactSettings = false;
    bool exactSettingsLocked = false;
};

} // namespace player
