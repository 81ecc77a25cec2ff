// Script access between the player's contexts and to the page that hosts
// the player: what code of one context may touch, where content may
// navigate a window, and the private window names of local content.
#include "player/content/ScriptPlayer.h"
#include "player/core/ActionContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlChecks.h"
#include "player/core/PolicyFileProvider.h"
#include "player/core/UrlSecurity.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace player {

namespace {

enum HostScriptAccess : int32_t {
    kHostAccessUnset = 0,
    kHostAccessAlways = 1,
    kHostAccessNever = 2,
    kHostAccessSameDomain = 3
};

// The character kind of a content file's root clip.
constexpr int32_t kContentRootKind = 98;

const char* const kHostNetworkPrefixes[] = {"http://", "https://", "ftp://", "rtmp://"};

bool hasHostNetworkPrefix(const std::string& url) {
    for (const char* prefix : kHostNetworkPrefixes)
        if (startsWithIgnoringAsciiCase(url, prefix)) return true;
    return false;
}

// The prefixes a window may be navigated to, by sandbox type and whether
// the user asked for it; "*" allows every URL.
const std::vector<const char*>& navigationPrefixes(uint32_t type, bool userInitiated) {
    static const std::vector<const char*> none;
    static const std::vector<const char*> all{"*"};
    static const std::vector<const char*> remote{"http:/", "https:/", "mailto:"};
    static const std::vector<const char*> localFile{"file:/", "mailto:"};
    static const std::vector<const char*> localNetwork{"http:/", "https:/", "file:", "mailto:"};
    static const std::vector<const char*> localTrusted{"http:/", "https:/", "file:/", "mailto:"};
    if (type == kSandboxRuntime || type == kSandboxApplication) return all;
    if (!userInitiated) return none;
    switch (type) {
    case kSandboxRemote:
        return remote;
    case kSandboxLocalWithFile:
        return localFile;
    case kSandboxLocalWithNetwork:
        return localNetwork;
    case kSandboxLocalTrusted:
        return localTrusted;
    default:
        return none;
    }
}

} // namespace

void PlayerUrlChecks::setHostPermissions(int32_t scriptAccess, int32_t networking, bool fullScreen,
                                         bool interactiveFullScreen) {
    scriptAccessMode_ = scriptAccess >= 0 && scriptAccess <= 3 ? scriptAccess : kHostAccessUnset;
    networkingMode_ = networking >= 0 && networking <= 2 ? networking : 0;
    fullScreenAllowed_ = fullScreen ? 1 : 0;
    fullScreenInteractiveAllowed_ = interactiveFullScreen ? 1 : 0;
}

std::string PlayerUrlChecks::allowScriptAccessText() const {
    static const char* const texts[] = {"", "always", "never", "sameDomain"};
    return texts[scriptAccessMode_ & 3];
}

std::string PlayerUrlChecks::allowNetworkingText() const {
    static const char* const texts[] = {"all", "internal", "none"};
    return texts[networkingMode_ <= 2 ? networkingMode_ : 0];
}

bool PlayerLegacy::canScriptAccess(const ScriptObject* object, int32_t mode) const {
    const SecurityContext* current = currentSecurityContext();
    if (current && object) {
        const SecurityContext* target = object->securityContext();
        if (target == current || (target && target->self && target->self == current->self)) return true;
    }
    return player_.urlChecks().canAccessObject(object, mode);
}

bool PlayerUrlChecks::canAccessObject(const ScriptObject* object, int32_t mode) const {
    if (mode == 2 || !object) return true;
    const SecurityContext* target = object->securityContext();
    PlayerLegacy& legacy = player_.legacy();
    LegacyDisplayView* view = legacy.displayView();
    ScriptThread* timeline = object->displayTimeline();
    // Code of content below version 6 knew no domains: objects of no
    // content file, or of content of that age, are its to use.
    if (legacy.currentActionContext() && legacy.actionContextVersion() < contentversion::kSecurityDomains) {
        const int32_t version = view && timeline ? view->contentVersion(timeline)
                                : target         ? legacy.contentVersionOf(target)
                                                 : 0;
        if (version < contentversion::kSecurityDomains) return true;
    }
    // The root clip of a content file may be named across domains.
    if (mode == 0 && view && timeline) {
        SObject* node = view->nodeOf(timeline);
        if (node && view->characterKind(node) == kContentRootKind) return true;
    }
    const SecurityContext* current = legacy.currentSecurityContext();
    if (!current) return true;
    // An object made outside any content's code (the player's own, such
    // as the settings store) belongs to no context to protect.
    if (!target) return true;
    return SecurityContext::canAccess(const_cast<SecurityContext*>(current),
                                      const_cast<SecurityContext*>(target), mode == 1 ? 1 : 0);
}

SecurityContext* CorePlayer::rootSecurityContext() const {
    return rootMovie_ ? rootMovie_->securityContext() : nullptr;
}

int32_t CorePlayer::hostPageForScripting(std::string& url) {
    const std::optional<std::string> page = hostContainer_ ? hostContainer_->pageUrl() : std::nullopt;
    if (!page) return 1;
    url = *page;
    return 0;
}

SecurityContext* PlayerUrlChecks::securityContextForUrl(int32_t& status, bool navigation) {
    std::string url;
    status = navigation ? player_.hostPageForNavigation(url) : player_.hostPageForScripting(url);
    if (status != 0 || !player_.settings().securityContexts()) return nullptr;
    return player_.settings().securityContexts()->contextForUrlOrCreate(resolveUrl(url, nullptr),
                                                                        player_.rootContentVersion());
}

bool PlayerUrlChecks::canAccessHostPage(SecurityContext* content, bool navigation) {
    if (!content) return false;
    if (content->isDomainPrivileged()) return true;
    if (networkingMode_ != 0) return false;
    if (scriptAccessMode_ == kHostAccessNever) return false;
    const int32_t access = scriptAccessMode_ == kHostAccessUnset ? kHostAccessSameDomain : scriptAccessMode_;
    const uint32_t contentType = content->sandboxType();
    if (contentType == kSandboxLocalTrusted) return true;
    int32_t status = 0;
    SecurityContext* page = securityContextForUrl(status, navigation);
    if (status != 0 && status != 1) return false;
    if (status == 1) {
        if (navigation || contentType != kSandboxLocalWithFile) return true;
        if (SecurityContextTable* table = player_.settings().securityContexts())
            table->report(kReportAccessRefused, content->urlText(), "<unknown>");
        return false;
    }
    if (!page) return false;
    const std::string& contentUrl = content->urlText();
    const std::string& pageUrl = page->urlText();
    if (pageUrl == contentUrl)
        return navigation ||
               (contentType != kSandboxLocalWithFile && contentType != kSandboxLocalWithNetwork);
    const uint32_t pageType = page->sandboxType();
    if (contentType == kSandboxRemote && pageType == kSandboxRemote) {
        if (access == kHostAccessAlways) return true;
        if (!hasHostNetworkPrefix(pageUrl) || !hasHostNetworkPrefix(contentUrl)) return false;
        if (startsWithIgnoringAsciiCase(pageUrl, "https:") &&
            !startsWithIgnoringAsciiCase(contentUrl, "https:"))
            return false;
        return sameDomain(pageUrl, contentUrl, false);
    }
    if (navigation) return access == kHostAccessAlways || contentType == pageType;
    int row = -1;
    if (contentType == kSandboxLocalWithFile)
        row = 0;
    else if (contentType == kSandboxLocalWithNetwork)
        row = 1;
    else if (contentType == kSandboxRemote)
        row = 2;
    int group = -1;
    if (pageType == kSandboxLocalWithFile)
        group = 0;
    else if (pageType == kSandboxLocalTrusted)
        group = 1;
    else if (pageType == kSandboxRemote)
        group = 2;
    if (row < 0 || group < 0) return false;
    const int column = group * 2 + (access == kHostAccessAlways ? 1 : 0);
    // 0 deny, 1 allow, 2 deny and report, 3 deny and report the other way.
    static const int8_t decisions[3][6] = {
        {2, 2, 0, 1, 2, 2},
        {0, 0, 0, 1, 0, 1},
        {0, 3, 0, 1, 0, 0}, // the remote page columns were decided above
    };
    const int decision = decisions[row][column];
    SecurityContextTable* table = player_.settings().securityContexts();
    if (decision == 2 && table) {
        if (pageType == kSandboxRemote)
            table->report(kReportAccessRefused, contentUrl, page->url.domain());
        else
            table->report(kReportAccessRefused, contentUrl, pageUrl);
    } else if (decision == 3 && table) {
        table->report(kReportAccessRefused, pageUrl, content->url.domain());
    }
    return decision == 1;
}

bool PlayerUrlChecks::isNavigationAllowed(const std::string& url, SecurityContext* context,
                                          bool userInitiated) {
    SandboxDomain* domain = context ? context->domain() : nullptr;
    if (!domain) return false;
    const std::string resolved = resolveUrlForHook(url, context).url();
    for (const char* prefix : navigationPrefixes(domain->sandboxType, userInitiated)) {
        if (prefix[0] == '*') return true;
        if (startsWithIgnoringAsciiCase(resolved, prefix)) return true;
    }
    return false;
}

std::string PlayerUrlChecks::mapWindowName(const std::string& name) {
    for (const WindowNameMapElt& elt : windowNames_)
        if (equalsIgnoringAsciiCase(elt.windowName, name)) return elt.mappedName;
    static const char kHex[] = "0123456789ABCDEF";
    std::string mapped = "_vantel";
    const uint32_t value = uint32_t(player_.legacy().randomGenerator().next());
    for (int i = 0; i < 4; ++i) {
        const uint8_t byte = uint8_t(value >> (8 * i));
        mapped += kHex[byte >> 4];
        mapped += kHex[byte & 15];
    }
    windowNames_.insert(windowNames_.begin(), WindowNameMapElt{name, mapped});
    return mapped;
}

bool PlayerUrlChecks::isTrustedDomainContent() const {
    const SecurityContext* root = player_.rootSecurityContext();
    if (!root || root->sandboxType() != kSandboxRemote || trustedDomainSuffix_.empty()) return false;
    const std::string& domain = root->url.domain();
    const size_t n = trustedDomainSuffix_.size();
    return domain.size() > n &&
           equalsIgnoringAsciiCase(domain.substr(domain.size() - n), trustedDomainSuffix_);
}

bool PlayerUrlChecks::isDeviceFontEnumerationDisabled(const SecurityContext* context) const {
    if (!player_.globals_->settings.disableDeviceFontEnumeration) return false;
    const SandboxDomain* domain = context ? context->domain() : nullptr;
    return !(domain && (domain->isApplication() || domain->hasTrustFlag()));
}

// ---- Policy files and legacy content

void PlayerUrlChecks::registerPolicyFile(const std::string& url, SecurityContext* context) {
    policyFiles_.push_back({url, context});
    if (policyProvider_) policyProvider_->loadPolicyFile(url, context);
}

void PlayerSecurity::loadPolicyFile(const std::string& url, SecurityContext* context) {
    player_.urlChecks().registerPolicyFile(url, context);
}

PlayerUrlChecks& urlChecksOf(CorePlayer& player) {
    return player.urlChecks();
}

int PlayerContentHost::legacyContentSetting() {
    return player_.globals_ ? player_.globals_->settings.disableQVM1Loading : 0;
}

} // namespace player
