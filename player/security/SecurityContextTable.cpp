#include "player/security/SecurityContextTable.h"

#include "player/foundation/ContentVersions.h"
#include "player/security/DomainMatch.h"
#include "player/security/SecurityPlayer.h"

#include <algorithm>
#include <chrono>

namespace player {

SecurityContextTable::SecurityContextTable(SecurityPlayer* player, const SecuritySettings* settings,
                                           LocalSecurityEnforcement* enforcement, const ApplicationHost* host)
    : player_(player), settings_(settings), enforcement_(enforcement), host_(host) {}

SecurityContextTable::~SecurityContextTable() {
    clear();
}

void SecurityContextTable::clear() {
    settingsContext_ = nullptr;
    contexts_.clear();
    domains_.clear();
    ownedContexts_.clear();
    ownedDomains_.clear();
}

bool SecurityContextTable::isSettingsUrl(const UrlResolution& url) const {
    const std::string& settingsUrl = settings_->settingsUrl;
    return !settingsUrl.empty() && url.url().starts_with(settingsUrl);
}

std::unique_ptr<SandboxPolicy> SecurityContextTable::policyFor(uint32_t type) const {
    switch (type) {
    case kSandboxApplication:
        return std::make_unique<ApplicationSandboxPolicy>(host_, settings_);
    case kSandboxRuntime:
        return std::make_unique<RuntimeSandboxPolicy>(host_);
    case kSandboxLocalWithFile:
    case kSandboxLocalWithNetwork:
    case kSandboxLocalTrusted:
        return std::make_unique<LocalSandboxPolicy>();
    default:
        return nullptr;
    }
}

SecurityContext* SecurityContextTable::newContext(const UrlResolution& url) {
    ownedContexts_.push_back(std::make_unique<SecurityContext>(this, url));
    SecurityContext* context = ownedContexts_.back().get();
    contexts_.push_back(context);
    return context;
}

SandboxDomain* SecurityContextTable::newDomain(const UrlResolution& url, uint32_t type, bool isCurrent,
                                               bool listed) {
    ownedDomains_.push_back(std::make_unique<SandboxDomain>(this, url, type, isCurrent));
    SandboxDomain* domain = ownedDomains_.back().get();
    if (listed) {
        domain->setPolicy(policyFor(type));
        domains_.push_back(domain);
    }
    return domain;
}

void SecurityContextTable::removeContext(SecurityContext* context) {
    if (!context) return;
    if (context == settingsContext_) settingsContext_ = nullptr;
    for (SecurityContext* other : contexts_) {
        if (other->parent == context) other->parent = nullptr;
        if (other->self == context) other->self = other;
    }
    contexts_.remove(context);
    if (player_) {
        if (player_->currentContext() == context) player_->setCurrentContext(nullptr);
        if (player_->currentLegacyContext() == context) player_->setCurrentLegacyContext(nullptr);
    }
    ownedContexts_.remove_if([&](const std::unique_ptr<SecurityContext>& p) { return p.get() == context; });
}

void SecurityContextTable::removeDomain(SandboxDomain* domain) {
    if (!domain) return;
    for (SecurityContext* context : contexts_) {
        if (context->currentDomain == domain) context->currentDomain = nullptr;
        if (context->legacyDomain == domain) context->legacyDomain = nullptr;
    }
    domains_.remove(domain);
    ownedDomains_.remove_if([&](const std::unique_ptr<SandboxDomain>& p) { return p.get() == domain; });
}

void SecurityContextTable::dropPendingRequests() {
    for (auto& domain : ownedDomains_) domain->dropPendingRequests();
}

void SecurityContextTable::report(int code, const std::string& first, const std::string& second) const {
    if (player_ && player_->reportsViolations()) player_->reportSecurityViolation(code, first, second);
}

const void* SecurityContextTable::findCodeContextOwner(const SandboxDomain* domain) const {
    if (!domain) return nullptr;
    if (domain->codeContextOwner) return domain->codeContextOwner;
    for (const SecurityContext* context : contexts_) {
        if (!context->cloned && !context->currentScriptContent && context->domain() == domain)
            return context->owner;
    }
    return nullptr;
}

SandboxDomain* SecurityContextTable::domainFor(const UrlResolution& url, uint32_t type, bool isCurrent,
                                               SecuredContent* content, int ownerMode, const void* owner) {
    if (content && content->wantsPrivateDomain()) {
        SandboxDomain* domain = newDomain(url, type, isCurrent, false);
        return domain;
    }
    if (!(ownerMode == 1 && !owner)) {
        for (SandboxDomain* domain : domains_) {
            if (domain->sandboxType != type || domain->isCurrent != isCurrent) continue;
            if (isCurrent && domain->origin.isSecure() != url.isSecure()) continue;
            if (!domain->matchesUrl(url.url(), isCurrent)) continue;
            if (ownerMode == 1 && findCodeContextOwner(domain) != owner) continue;
            return domain;
        }
    }
    SandboxDomain* domain = newDomain(url, type, isCurrent, true);
    if (ownerMode == 1) domain->codeContextOwner = owner;
    return domain;
}

SandboxDomain* SecurityContextTable::domainForUrl(const std::string& urlOrHost) {
    UrlResolution url(normalizeHostUrl(urlOrHost));
    if (!url.isHttpOrFtp() || url.host().empty()) return nullptr;
    return domainFor(url, kSandboxRemote, true, nullptr, 0, nullptr);
}

uint32_t SecurityContextTable::localRule(int32_t version, int createKind) const {
    if (createKind == kCreateLocalWithNetwork) return kSandboxLocalWithNetwork;
    if (version >= contentversion::kLocalSandboxes) return kSandboxLocalWithFile;
    int action = settings_->localFileLegacyAction.value_or(0);
    return action == 3 ? kSandboxLocalTrusted : kSandboxLocalWithFile;
}

uint32_t SecurityContextTable::sandboxTypeForUrl(const UrlResolution& url, int32_t version, int createKind) {
    enforcement_->initialised = true;
    enforcement_->inUse = true;
    // An unrecognised scheme shares the file kind's code but is never local.
    if (!url.isFile() && !url.isRecognisedScheme()) return kSandboxRemote;
    switch (url.isFile() ? UrlSchemeKind::kFile : url.kind()) {
    case UrlSchemeKind::kFile:
        if (!enforcement_->enforced() || isTrustedLocation(url.url())) return kSandboxLocalTrusted;
        return localRule(version, createKind);
    case UrlSchemeKind::kAppStorage:
        if (!enforcement_->enforced()) return kSandboxLocalTrusted;
        return localRule(version, createKind);
    case UrlSchemeKind::kApp:
        return kSandboxApplication;
    default:
        return kSandboxRemote;
    }
}

bool SecurityContextTable::isTrustedLocation(const std::string& url) {
    if (isTrustedLocalPath(*settings_, url) == 3) return true;
    // The settings manager's user-trust answer is never 3 on this platform.
    return player_ && player_->loadingPreloadList();
}

SecurityContext* SecurityContextTable::createContext(const UrlResolution& url, uint32_t type,
                                                     SecuredContent* content, int32_t version,
                                                     bool currentScript, int mode, int ownerMode,
                                                     const void* owner) {
    SandboxDomain* current = domainFor(url, type, true, content, ownerMode, owner);
    SandboxDomain* legacy = version < contentversion::kExactDomainMatching
                                ? domainFor(url, type, false, content, ownerMode, owner)
                                : nullptr;
    SecurityContext* context = newContext(url);
    context->currentDomain = current;
    context->legacyDomain = legacy;
    if (!(current->privileged && version < contentversion::kExactDomainMatching)) context->version = version;
    context->exactSettings = context->version >= contentversion::kLocalSandboxes;
    context->currentScriptContent = currentScript;
    context->provisional = mode == 1;
    context->content = content;
    context->owner = owner;
    return context;
}

SecurityContext* SecurityContextTable::lookupOrCreate(const UrlResolution& url, int32_t version,
                                                      bool currentScript, int mode, int createKind,
                                                      SecuredContent* content, int ownerMode,
                                                      const void* owner, bool skipLookup) {
    bool mayCreate = version != 0 && createKind != kCreateNone;
    if (!skipLookup) {
        for (SecurityContext* c : contexts_) {
            if (c->cloned || c->urlText() != url.url()) continue;
            if (mode == 1) {
                if (!c->provisional) return c;
            } else if (mayCreate && c->provisional) {
                // The first real load of the URL adopts the provisional context.
                if (!c->isDomainPrivileged() || version >= contentversion::kExactDomainMatching) {
                    c->version = version;
                    c->exactSettings = version >= contentversion::kLocalSandboxes;
                }
                c->provisional = false;
                c->currentScriptContent = currentScript;
                if (content) c->content = content;
                if (c->sandboxType() == kSandboxLocalWithFile && createKind == kCreateLocalWithNetwork) {
                    c->currentDomain = domainFor(url, kSandboxLocalWithNetwork, true, content, 0, nullptr);
                    c->legacyDomain =
                        version < contentversion::kExactDomainMatching
                            ? domainFor(url, kSandboxLocalWithNetwork, false, content, 0, nullptr)
                            : nullptr;
                }
                if (c->sandboxType() == kSandboxLocalTrusted &&
                    version >= contentversion::kTrustedLocalSandbox) {
                    uint32_t type = sandboxTypeForUrl(url, version, createKind);
                    if (type != kSandboxLocalTrusted) {
                        c->currentDomain = domainFor(url, type, true, content, 0, nullptr);
                        c->legacyDomain = nullptr;
                    }
                }
                return c;
            }
            if (version != 0 && version != c->version) {
                if (c->version > version) return c;
                if (!(c->isDomainPrivileged() && version < contentversion::kExactDomainMatching))
                    c->version = version;
                return c;
            }
            if (mayCreate && c->currentScriptContent != currentScript) return nullptr;
            const UrlResolution contextUrl(c->urlText());
            if ((contextUrl.isFile() || contextUrl.kind() == UrlSchemeKind::kAppStorage) &&
                createKind != kCreateNone) {
                uint32_t type = c->sandboxType();
                if ((createKind == kCreateLocalWithFile && type == kSandboxLocalWithNetwork) ||
                    (createKind == kCreateLocalWithNetwork && type == kSandboxLocalWithFile))
                    return nullptr;
            }
            if (ownerMode != 1 || c->owner == owner) return c;
        }
    }
    if (!mayCreate) return nullptr;
    uint32_t type = sandboxTypeForUrl(url, version, createKind);
    return createContext(url, type, content, version, currentScript, mode, ownerMode, owner);
}

SecurityContext* SecurityContextTable::contextForUrl(const UrlResolution& url, int32_t version,
                                                     bool currentScript, int createKind,
                                                     SecuredContent* content, int ownerMode,
                                                     const void* owner, bool skipLookup) {
    if (isSettingsUrl(url)) return settingsContext();
    return lookupOrCreate(url, version, currentScript, 0, createKind, content, ownerMode, owner, skipLookup);
}

SecurityContext* SecurityContextTable::provisionalContextForUrl(const UrlResolution& url) {
    if (isSettingsUrl(url)) return settingsContext();
    return lookupOrCreate(url, 5, false, 1, kCreateLocalWithFile, nullptr, 0, nullptr, false);
}

SecurityContext* SecurityContextTable::contextForUrlOrCreate(const UrlResolution& url, int32_t version) {
    if (isSettingsUrl(url)) return settingsContext();
    if (SecurityContext* found = lookupOrCreate(url, 0, false, 0, kCreateNone, nullptr, 0, nullptr, false))
        return found;
    SecurityContext* made = lookupOrCreate(url, version ? version : 5, false, 0, kCreateLocalWithFile,
                                           nullptr, 0, nullptr, false);
    if (made) made->openTarget = true;
    return made;
}

SecurityContext* SecurityContextTable::settingsContext() {
    if (settingsContext_) return settingsContext_;
    UrlResolution url(settings_->settingsUrl);
    SandboxDomain* domain = domainFor(url, kSandboxRemote, true, nullptr, 0, nullptr);
    domain->privileged = true;
    SecurityContext* context = newContext(url);
    context->version = 7;
    context->currentDomain = domain;
    settingsContext_ = context;
    return context;
}

SecurityContext* SecurityContextTable::importContext(SecurityContext* importer, const UrlResolution& imported,
                                                     bool openTarget, SecuredContent* content) {
    if (!importer || urlPatternFailed_) return nullptr;
    if (!urlPattern_) {
        urlPattern_ = SecurityPattern::compile("^ ( [A-Za-z0-9]+ : /* ) [^/]+ /", true);
        if (!urlPattern_) {
            urlPatternFailed_ = true;
            return nullptr;
        }
    }
    const std::string& importerText = importer->urlText();
    auto importerMatch = urlPattern_->match(importerText);
    if (!importerMatch || (*importerMatch)[0].length < 5) return nullptr;
    auto importedMatch = urlPattern_->match(imported.url());
    if (!importedMatch || importedMatch->size() < 2 || (*importedMatch)[1].length < 5) return nullptr;
    std::string synthetic = importerText.substr(0, (*importerMatch)[0].length) + "[[IMPORT]]/" +
                            imported.url().substr((*importedMatch)[1].length);
    UrlResolution url(synthetic);
    if (SecurityContext* found = lookupOrCreate(url, 0, false, 1, kCreateNone, nullptr, 0, nullptr, false))
        return found;
    SecurityContext* context = newContext(url);
    context->version = importer->version;
    context->exactSettings = context->version >= contentversion::kLocalSandboxes;
    context->currentScriptContent = true;
    context->currentDomain = importer->currentDomain;
    context->content = content;
    context->useSecondUrl = true;
    context->secondUrl = imported;
    context->openTarget = openTarget;
    return context;
}

SecurityContext* SecurityContextTable::dynamicContext(SecurityContext* base, bool openTarget,
                                                      bool currentScript, SecuredContent* content) {
    if (!base) return nullptr;
    UrlResolution url(base->urlText() + "/[[DYNAMIC]]/" + std::to_string(dynamicCounter_++));
    SecurityContext* context = newContext(url);
    context->version = base->version;
    context->exactSettings = context->version >= contentversion::kLocalSandboxes;
    context->currentDomain = base->currentDomain;
    context->currentScriptContent = currentScript;
    context->content = content;
    context->isChild = true;
    context->parent = base;
    context->openTarget = openTarget;
    return context;
}

SecurityContext* SecurityContextTable::cloneContext(SecurityContext* original) {
    if (!original) return nullptr;
    SecurityContext* copy = newContext(original->url);
    copy->version = original->version;
    copy->exactSettings = copy->version >= contentversion::kLocalSandboxes;
    copy->currentScriptContent = original->currentScriptContent;
    copy->provisional = original->provisional;
    copy->currentDomain = original->currentDomain;
    copy->legacyDomain = original->legacyDomain;
    copy->content = original->content;
    copy->owner = original->owner;
    copy->cloned = true;
    copy->openTarget = false;
    copy->self = original;
    return copy;
}

void SecurityContextTable::handleLocalViolation(SecurityContext* accessor, SecurityContext* target) {
    if (!accessor || !target || !player_) return;
    const UrlResolution& targetUrl = target->effectiveUrl();
    std::string targetText = target->sandboxType() != kSandboxRemote ? targetUrl.path() : targetUrl.domain();
    if (dialogState_ != 0 || !player_->allowsSecurityDialogs()) return;
    if (accessor->version < contentversion::kLocalSandboxes &&
        target->version < contentversion::kLocalSandboxes) {
        if (settings_->localFileLegacyAction.value_or(0) == 2) {
            dialogState_ = 2;
            return;
        }
    } else {
        return; // the trust-file query answers false on this platform
    }
    if (!player_->debuggerAttached()) return;
    std::string accessorPath = fileUrlToPath(accessor->effectiveUrlText());
    if (accessorPath.empty()) accessorPath = accessor->effectiveUrlText();
    bool targetIsFile = targetUrl.isFile();
    if (targetIsFile) {
        std::string path = fileUrlToPath(targetUrl.url());
        if (!path.empty()) targetText = path;
    }
    bool unknown = equalsIgnoringAsciiCase(targetText, "<unknown>");
    dialogState_ = 1;
    player_->enterModalWait();
    player_->noteLocalSecurityDialog(accessorPath, unknown ? nullptr : &targetText, targetIsFile);
    int answer = settings_->localSecurityDialogAnswer;
    player_->leaveModalWait();
    if (answer == 2) {
        auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
        player_->storePrivacySetting("localSecPath", accessorPath);
        player_->storePrivacySetting("localSecPathTime", std::to_string(now));
        player_->openUrlInWindow(settings_->settingsBaseUrl + settings_->localSecurityPagePath +
                                     settings_->languageCode + "_user",
                                 "_blank");
    }
    dialogState_ = 2;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool pathListMatch(const std::vector<std::string>& entries, const std::string& path) {
    for (std::string entry : entries) {
        if (entry.empty()) continue;
        entry = asciiLower(entry);
        while (!entry.empty() && entry.back() == '/') entry.pop_back();
        if (entry == path) return true;
        if (entry.size() < path.size() && path.starts_with(entry) && path[entry.size()] == '/') return true;
    }
    return false;
}

} // namespace

std::string fileUrlToPath(const std::string& fileUrl) {
    UrlResolution url(fileUrl);
    if (fileUrl.empty() || !url.isFile()) return {};
    const std::string& raw = url.path();
    std::string decoded;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() + 0 && hexValue(raw[i + 1]) >= 0 &&
            hexValue(raw[i + 2]) >= 0) {
            char c = static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
            if (c == '\0') return {};
            decoded += c;
            i += 2;
        } else {
            decoded += raw[i];
        }
    }
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= decoded.size()) {
        size_t end = decoded.find('/', start);
        if (end == std::string::npos) end = decoded.size();
        std::string segment = decoded.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty()) return {};
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string path;
    for (const std::string& segment : segments) path += "/" + segment;
    return path.empty() ? std::string("/") : path;
}

int isTrustedLocalPath(const SecuritySettings& settings, const std::string& fileUrl) {
    std::string path = asciiLower(fileUrlToPath(fileUrl));
    if (path.empty()) return 0;
    if (pathListMatch(settings.adminTrustPaths, path)) return 3;
    if (settings.allowUserLocalTrust && pathListMatch(settings.userTrustPaths, path)) return 3;
    return 0;
}

} // namespace player
