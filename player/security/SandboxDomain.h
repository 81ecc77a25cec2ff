// A sandbox domain: one per distinct origin and sandbox type, shared by the
// contexts of that origin. Current domains tell http from https apart;
// legacy domains (content of file version 6 and below) do not. The table
// makes domains and owns them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "player/security/AllowEntry.h"
#include "player/security/SandboxPolicy.h"
#include "player/security/SandboxType.h"
#include "player/security/UrlResolution.h"

namespace player {

class SecurityCheckRequest;
class SecurityContextTable;

class SandboxDomain {
public:
    SandboxDomain(SecurityContextTable* table, const UrlResolution& origin, uint32_t type, bool isCurrent);
    virtual ~SandboxDomain();
    SandboxDomain(const SandboxDomain&) = delete;
    SandboxDomain& operator=(const SandboxDomain&) = delete;

    // May the accessor domain see the target domain, given the target's
    // allow lists (in order). Mode 1 reports refusals.
    static bool canAccessDomain(const SandboxDomain* accessor, const SandboxDomain* target,
                                const AllowList* const* lists, int listCount, int mode);
    // Does the domain match a URL text (strict: exact host comparison).
    bool matchesUrl(const std::string& url, bool strict) const;
    // Does an allow entry admit the domain: its URL matches, or it names a
    // host without a port and the domain's origin is of that host (exact
    // for a current domain).
    bool isAllowedBy(const AllowEntry& entry) const;

    bool isApplication() const { return sandboxType == kSandboxApplication; }
    bool hasTrustFlag() const { return trusted; }
    const char* sandboxTypeName() const { return player::sandboxTypeName(sandboxType); }
    SandboxPolicy* policy() const { return policy_.get(); }
    void setPolicy(std::unique_ptr<SandboxPolicy> policy) { policy_ = std::move(policy); }
    // Turns the domain into the runtime's own: type runtime, trusted, and
    // the runtime policy.
    void makeRuntime(const ApplicationHost* host);

    void addAllowEntry(const UrlResolution& url, bool insecure);
    // Appends a check request that waits for the user's answer; the domain
    // destroys requests still queued when it goes or is told to drop them.
    void queueRequest(SecurityCheckRequest* request);
    bool hasPendingRequests() const { return pendingRequests; }
    SecurityCheckRequest* takeRequest();
    void dropPendingRequests();

    uint32_t sandboxType;
    UrlResolution origin;
    bool isCurrent;
    bool privileged = false;
    bool trusted = false;
    SecurityContextTable* table;
    const void* codeContextOwner = nullptr;
    AllowList allowList;
    bool pendingRequests = false;
    bool exactSettings = false;
    bool exactSettingsLocked = false;
    // The host's cross-domain meta-policy, for its URL policy files and for
    // its socket policy files: a code (1 all ... 5 none, 0 unset) and what
    // set it (0 nothing yet, then the policy machinery's sources).
    struct MetaPolicy {
        int32_t code = 0;
        int32_t source = 0;
    };
    MetaPolicy urlMetaPolicy;
    MetaPolicy socketMetaPolicy;

private:
    std::unique_ptr<SandboxPolicy> policy_;
    std::deque<SecurityCheckRequest*> requests_;
};

} // namespace player
