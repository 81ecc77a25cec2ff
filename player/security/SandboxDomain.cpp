#include "player/security/SandboxDomain.h"

#include "player/security/DomainMatch.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityPlayer.h"

namespace player {

SandboxDomain::SandboxDomain(SecurityContextTable* owner, const UrlResolution& originUrl, uint32_t type,
                             bool current)
    : sandboxType(type), origin(originUrl), isCurrent(current), table(owner) {}

SandboxDomain::~SandboxDomain() {
    dropPendingRequests();
}

void SandboxDomain::makeRuntime(const ApplicationHost* host) {
    sandboxType = kSandboxRuntime;
    trusted = true;
    policy_ = std::make_unique<RuntimeSandboxPolicy>(host);
}

void SandboxDomain::addAllowEntry(const UrlResolution& url, bool insecure) {
    allowList.push_back({false, url, insecure});
}

void SandboxDomain::queueRequest(SecurityCheckRequest* request) {
    if (!request) return;
    requests_.push_back(request);
    pendingRequests = true;
}

SecurityCheckRequest* SandboxDomain::takeRequest() {
    if (requests_.empty()) return nullptr;
    SecurityCheckRequest* request = requests_.front();
    requests_.pop_front();
    pendingRequests = !requests_.empty();
    return request;
}

void SandboxDomain::dropPendingRequests() {
    while (SecurityCheckRequest* request = takeRequest()) delete request;
}

bool SandboxDomain::matchesUrl(const std::string& url, bool strict) const {
    bool same = table && url == table->settings().settingsUrl;
    if (privileged || same) return privileged && same;
    if (policy_) {
        int verdict = policy_->urlMatchVerdict(this, url, strict);
        if (verdict == kUrlNoMatch) return false;
        if (verdict == kUrlMatch) return true;
    }
    if (origin.isFile()) return UrlResolution(url).isFile();
    return isSameDomainUrl(url, origin.url(), strict);
}

bool SandboxDomain::isAllowedBy(const AllowEntry& entry) const {
    const bool strict = isCurrent;
    return matchesUrl(entry.url.url(), strict) || isSameHostAtAnyPort(entry.url.url(), origin.url(), strict);
}

bool SandboxDomain::canAccessDomain(const SandboxDomain* accessor, const SandboxDomain* target,
                                    const AllowList* const* lists, int listCount, int mode) {
    const SecurityContextTable* table = accessor ? accessor->table : nullptr;
    auto refuse = [&](int code) {
        if (mode == 1 && table)
            table->report(code, accessor ? accessor->origin.url() : std::string(),
                          target ? target->origin.url() : std::string());
        return false;
    };
    if (!accessor) return false;
    if (accessor == target) return true;
    if (!target) return refuse(kReportNoTargetDomain);
    if (accessor->privileged) return true;
    if (target->privileged) return refuse(kReportTargetPrivileged);

    int t = target->policy_ ? target->policy_->targetDomainVerdict(accessor, target) : kVerdictNone;
    int a = accessor->policy_ ? accessor->policy_->accessorDomainVerdict(accessor, target) : kVerdictNone;
    if (t >= 2) return refuse(kReportAccessRefused);
    if (a == kVerdictAllow) return true;
    if (a >= 2) return refuse(kReportAccessRefused);
    if (t == kVerdictAllow) return true;

    bool accessorSecure = false;
    bool targetSecure = false;
    if (accessor->isCurrent) {
        accessorSecure = accessor->origin.isSecure();
        targetSecure = target->origin.isSecure();
        if (accessorSecure && accessor->matchesUrl(target->origin.url(), true)) return true;
    }
    if (accessorSecure == targetSecure && accessor->matchesUrl(target->origin.url(), true)) return true;

    for (int i = 0; i < listCount; ++i) {
        if (!lists[i]) continue;
        for (const AllowEntry& entry : *lists[i]) {
            if (accessor->isCurrent && targetSecure && !accessorSecure && !entry.insecureAllowed) continue;
            if (entry.wildcard) return true;
            if (accessor->sandboxType == kSandboxRemote && accessor->isAllowedBy(entry)) return true;
        }
    }
    return refuse(kReportAccessRefused);
}

} // namespace player
