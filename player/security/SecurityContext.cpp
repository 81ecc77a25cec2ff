#include "player/security/SecurityContext.h"

#include "player/foundation/ContentVersions.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityPlayer.h"

namespace player {

SecurityContext::SecurityContext(SecurityContextTable* owner, const UrlResolution& contentUrl)
    : url(contentUrl), self(this), table(owner) {}

SecurityContext::~SecurityContext() = default;

bool SecurityContext::usesCurrentDomain() const {
    return isDomainPrivileged() || version >= contentversion::kExactDomainMatching;
}

SandboxDomain* SecurityContext::domain(int kind) const {
    if (kind == 1) return legacyDomain;
    if (kind == 2) return currentDomain;
    return usesCurrentDomain() ? currentDomain : legacyDomain;
}

uint32_t SecurityContext::sandboxType() const {
    SandboxDomain* effective = domain();
    return effective ? effective->sandboxType : kSandboxRemote;
}

const char* SecurityContext::sandboxTypeName() const {
    SandboxDomain* effective = domain();
    return effective ? effective->sandboxTypeName() : nullptr;
}

SandboxPolicy* SecurityContext::domainPolicy() const {
    SandboxDomain* effective = domain();
    return effective ? effective->policy() : nullptr;
}

const UrlResolution& SecurityContext::effectiveUrl() const {
    const SecurityContext* context = this;
    while (context->isChild && context->parent) context = context->parent;
    return context->useSecondUrl ? context->secondUrl : context->url;
}

bool SecurityContext::canAccess(SecurityContext* a, SecurityContext* t, int mode) {
    if (a == t) return true;
    if (!t) return false;
    if (t->accessOverride != 0) return t->accessOverride == 1;
    if (!a) return false;
    SecurityContextTable* table = a->table;
    auto report = [&](int code, SecurityContext* first, SecurityContext* second) {
        if (mode == 1 && table) table->report(code, first->urlText(), second->urlText());
    };
    auto denyWithHandling = [&](SecurityContext* first, SecurityContext* second) {
        if (mode == 1 && table) {
            report(kReportAccessRefused, first, second);
            table->handleLocalViolation(first, second);
        }
        return false;
    };

    bool legacy = !a->isDomainPrivileged() && !t->isDomainPrivileged() &&
                  a->version < contentversion::kExactDomainMatching &&
                  t->version < contentversion::kExactDomainMatching;
    SandboxDomain* dA = legacy ? a->legacyDomain : a->currentDomain;
    SandboxDomain* dT = legacy ? t->legacyDomain : t->currentDomain;
    if (!dA || !dT) return false;
    if (dA == dT) {
        if (dA->sandboxType == kSandboxLocalWithFile && a->provisional) return denyWithHandling(a, t);
        return true;
    }
    if (a->isDomainPrivileged()) return true;
    if (t->isDomainPrivileged()) {
        report(kReportTargetPrivileged, a, t);
        return false;
    }
    if (t->openTarget) return true;

    uint32_t typeA = dA->sandboxType;
    uint32_t typeT = dT->sandboxType;
    if (typeA == kSandboxLocalTrusted) {
        if (typeT != kSandboxApplication || a->localTrustedMayAccessApplication) return true;
        report(kReportAccessRefused, a, t);
        return false;
    }
    if (typeA == kSandboxLocalWithFile && typeT == kSandboxRemote) return denyWithHandling(a, t);
    if ((typeA == kSandboxLocalWithNetwork && typeT == kSandboxLocalWithFile) ||
        (typeA == kSandboxLocalWithFile && typeT == kSandboxLocalWithNetwork)) {
        report(kReportAccessRefused, a, t);
        return false;
    }
    const AllowList* lists[2] = {&t->allowList, &dT->allowList};
    int listCount = t->version < contentversion::kLocalSandboxes ? 2 : 1;
    bool allowed = SandboxDomain::canAccessDomain(dA, dT, lists, listCount, mode);
    if (typeA == kSandboxRemote && typeT == kSandboxLocalWithFile) {
        // Remote content never reaches local files, whatever they allowed.
        if (allowed) denyWithHandling(t, a);
        return false;
    }
    return allowed;
}

int SecurityContext::accessResultTo(SecurityContext* accessor, SecurityContext* target) {
    if (!target) return 2;
    if (target->accessOverride != 0) return target->accessOverride;
    if (!target->openTarget) return canAccess(accessor, target, 1) ? 1 : 2;
    if (!accessor) return 2;
    if (accessor->sandboxType() == kSandboxLocalWithNetwork && target->sandboxType() != kSandboxRemote)
        return 5;
    SecurityPlayer* player = accessor->table ? accessor->table->player() : nullptr;
    return player ? player->checkUrlSecurityNow(accessor, target->urlText()) : 0;
}

bool SecurityContext::canScriptBetween(SecurityContext* a, SecurityContext* b) {
    if (a && b && !a->currentScriptContent && !b->currentScriptContent &&
        a->version < contentversion::kCrossScriptChecks && b->version < contentversion::kCrossScriptChecks)
        return true;
    return canAccess(a, b, 1);
}

bool SecurityContext::canScriptRoot(bool strict) {
    SecurityContext* root = table && table->player() ? table->player()->rootContext() : nullptr;
    if (strict && root && root->currentScriptContent && !currentScriptContent) return false;
    return canScriptBetween(this, root);
}

bool SecurityContext::getExactSettings() const {
    if (version >= contentversion::kLocalSandboxes) return exactSettings;
    SandboxDomain* effective = domain();
    return effective && effective->exactSettings;
}

void SecurityContext::setExactSettings(bool value) {
    if (version >= contentversion::kLocalSandboxes) {
        if (!exactSettingsLocked) exactSettings = value;
    } else if (SandboxDomain* effective = domain()) {
        if (!effective->exactSettingsLocked) effective->exactSettings = value;
    }
}

bool SecurityContext::isExactSettingsLocked() const {
    if (version >= contentversion::kLocalSandboxes) return exactSettingsLocked;
    SandboxDomain* effective = domain();
    return effective && effective->exactSettingsLocked;
}

void SecurityContext::lockExactSettings() {
    if (version >= contentversion::kLocalSandboxes) {
        exactSettingsLocked = true;
    } else if (SandboxDomain* effective = domain()) {
        effective->exactSettingsLocked = true;
    }
}

void SecurityContext::addAllowEntry(const UrlResolution& entryUrl, bool insecure) {
    allowList.push_back({false, entryUrl, insecure});
}

void SecurityContext::addWildcardAllowEntry(bool insecure) {
    AllowEntry entry;
    entry.wildcard = true;
    entry.url.set("*");
    entry.insecureAllowed = insecure;
    allowList.push_back(std::move(entry));
}

} // namespace player
