#include "player/net/policy/PolicyFileManager.h"

#include <algorithm>
#include <cstring>

#include "player/content/RequestRecord.h"
#include "player/core/ContentLoads.h"
#include "player/core/CorePlayer.h"
#include "player/core/UrlStreamLoader.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/NetworkDetector.h"
#include "player/net/policy/PolicySocketLoader.h"
#include "player/net/policy/SecurePolicySocketLoader.h"
#include "player/security/DomainMatch.h"
#include "player/security/NetAddress.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

bool isWaitingState(int32_t state) {
    return state == PolicyFile::kNew || state == PolicyFile::kLoading || state == PolicyFile::kReleasePending;
}

bool isSocketTarget(const std::string& url) {
    return startsWithIgnoringAsciiCase(url, "xmlsocket://") ||
           startsWithIgnoringAsciiCase(url, "tlssocket://");
}

bool isPolicyContentType(const std::string& type) {
    return equalsIgnoringAsciiCase(type, "text/x-cross-domain-policy") ||
           equalsIgnoringAsciiCase(type, "text/cross-domain-policy");
}

// Elapsed milliseconds on the player clock, taken modulo 2^31.
uint32_t elapsedMs(uint32_t now, uint32_t since) {
    return (now - since) & 0x7FFFFFFFu;
}

// The value of a response header line ("Name: value" lines ended by CR LF),
// the name in any letter case; false when there is none.
bool headerValue(const std::string& headers, std::string_view name, std::string* value) {
    for (size_t at = 0; at < headers.size();) {
        size_t end = headers.find('\n', at);
        if (end == std::string::npos) end = headers.size();
        std::string_view line = std::string_view(headers).substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !equalsIgnoringAsciiCase(line.substr(0, colon), name))
            continue;
        std::string_view v = line.substr(colon + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        *value = std::string(v);
        return true;
    }
    return false;
}

// "host:port" socket text as the check hands it, or a socket URL.
std::string socketTargetUrl(const std::string& url) {
    if (isSocketTarget(url) || isNetworkUrl(url) || hasUrlScheme(url)) {
        // "host:port" reads as a scheme too: only a decimal port makes it one.
        const size_t colon = url.rfind(':');
        const bool numeric = colon != std::string::npos && colon + 1 < url.size() &&
                             url.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
                             url.find('/') == std::string::npos;
        if (!numeric) return url;
    }
    const size_t colon = url.rfind(':');
    if (colon == std::string::npos) return url;
    std::string host = url.substr(0, colon);
    const std::string canonical = canonicalIpText(host);
    if (!canonical.empty()) host = canonical;
    return "xmlsocket://" + host + url.substr(colon);
}

std::string hostOfRequester(const std::string& url) {
    return UrlResolution(url).host();
}

} // namespace

PolicyFileManager::PolicyFileManager(CorePlayer* player) : player_(player) {}

PolicyFileManager* PolicyFileManager::install(CorePlayer* player) {
    auto manager = std::make_unique<PolicyFileManager>(player);
    PolicyFileManager* raw = manager.get();
    player->urlChecks().setPolicyFileProvider(raw);
    player->services().set(PlayerServiceSlot::policyFiles, std::move(manager));
    return raw;
}

PolicyFileManager::~PolicyFileManager() {
    shutdown();
}

void PolicyFileManager::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    if (player_ && player_->urlChecks().policyFileProvider() == this)
        player_->urlChecks().setPolicyFileProvider(nullptr);
    // URL loads still under way end without it: the player no longer has
    // a provider to hand their text to.
    // Checks still parked are refused (a closing player hears nothing).
    while (!files_.empty()) removeFile(files_.front().get());
    hosts_.clear();
}

// ---- Small helpers

uint32_t PolicyFileManager::now() const {
    return uint32_t(player_->clockMs());
}

SandboxDomain* PolicyFileManager::domainFor(const std::string& urlOrHost) const {
    SecurityContextTable* table = player_->settings().securityContexts();
    return table ? table->domainForUrl(urlOrHost) : nullptr;
}

PolicyFileManager::HostState& PolicyFileManager::hostState(SandboxDomain* domain) {
    return hosts_[domain];
}

bool PolicyFileManager::ownerClosing() const {
    return shutDown_ || player_->closing();
}

bool PolicyFileManager::isLocalAddress(const SocketAddress& address) const {
    NetAddress ip;
    if (!ip.fromSocketAddress(address.raw())) return false;
    if (ip.isLoopback() || ip.isLinkLocal()) return true;
    return false;
}

int PolicyFileManager::rootContentVersion() const {
    return player_->rootContentVersion();
}

void PolicyFileManager::logMessage(PolicyLevel level, int32_t number, const std::vector<std::string>& args) {
    static const char* const kPrefixes[] = {"IDS_CONSOLE_PREFIX_OK", "", "IDS_CONSOLE_PREFIX_WARNING",
                                            "IDS_CONSOLE_PREFIX_ERROR"};
    std::string line = kPrefixes[int32_t(level)];
    line += ' ';
    line += policyMessageIdentifier(number);
    for (const std::string& arg : args) {
        line += ' ';
        line += arg;
    }
    line += '\n';
    player_->scriptPolicy().writePolicyLogLine(int32_t(level), line);
}

PolicyFile* PolicyFileManager::insertFile(std::unique_ptr<PolicyFile> file) {
    if (ownerClosing()) {
        for (PolicyCheck* check : file->waiting) finish(check, 0);
        file->waiting.clear();
        return nullptr;
    }
    PolicyFile* raw = file.get();
    files_.push_front(std::move(file));
    return raw;
}

void PolicyFileManager::adoptFile(std::unique_ptr<PolicyFile> file) {
    insertFile(std::move(file));
}

bool PolicyFileManager::isListed(const PolicyFile* file) const {
    for (const auto& f : files_)
        if (f.get() == file) return true;
    return false;
}

void PolicyFileManager::removeFile(PolicyFile* file) {
    auto it = std::find_if(files_.begin(), files_.end(), [&](const auto& f) { return f.get() == file; });
    if (it == files_.end()) return;
    std::unique_ptr<PolicyFile> owned = std::move(*it);
    files_.erase(it);
    if (owned->connection) {
        owned->connection->detach();
        owned->connection = nullptr;
        --activeSocketLoads_;
    }
    for (auto& [domain, state] : hosts_)
        if (state.master == file) state.master = nullptr;
    for (const auto& other : files_) {
        auto& deps = other->dependents;
        deps.erase(std::remove(deps.begin(), deps.end(), file), deps.end());
    }
    // Parked checks go with their file: a refusal nobody hears while the
    // player closes, the requester's refusal otherwise.
    std::deque<PolicyCheck*> waiting;
    waiting.swap(owned->waiting);
    for (PolicyCheck* check : waiting) finish(check, 0);
}

PolicyFile* PolicyFileManager::findUrlFile(const std::string& url) const {
    for (const auto& f : files_)
        if (!f->socket && equalsIgnoringAsciiCase(f->url, url)) return f.get();
    return nullptr;
}

void PolicyFileManager::finish(PolicyCheck* check, int result) {
    if (check->probe) {
        check->probeResult = result;
        return;
    }
    SecurityCheckRequest* request = check->request;
    if (check->address.isValid()) {
        request->targetAddress.assign(reinterpret_cast<const char*>(check->address.raw()),
                                      size_t(check->address.length()));
        request->addressOrigin = check->addressOrigin;
    }
    delete check;
    SecurityCheckRequest::complete(request, result);
}

void PolicyFileManager::deny(PolicyCheck* check, int32_t number) {
    if (number) logMessage(PolicyLevel::kError, number, {check->target, check->request->firstUrl()});
    finish(check, 0);
}

// ---- The provider's entries

void PolicyFileManager::checkPolicy(SecurityCheckRequest* request, const std::string& url) {
    if (!request) return;
    if (shutDown_) {
        SecurityCheckRequest::complete(request, 0);
        return;
    }
    auto* check = new PolicyCheck;
    check->request = request;
    check->target = socketTargetUrl(url);
    check->checkData = request->firstFlag();
    check->checkHeaders = request->secondFlag() || !request->headerNames.empty();
    check->headerNames = request->headerNames;
    check->quiet = request->quiet;
    check->tls = request->tls || startsWithIgnoringAsciiCase(check->target, "tlssocket://");
    if (!request->targetAddress.empty()) {
        check->address.setRaw(request->targetAddress.data(), int(request->targetAddress.size()));
        check->addressOrigin = request->addressOrigin;
    } else if (request->addressOrigin == 1) {
        check->addressOrigin = 1;
    }
    checkRequest(check);
}

int PolicyFileManager::verdictNow(SecurityCheckRequest* request, const std::string& url) {
    if (!request || shutDown_) return 0;
    PolicyCheck check;
    check.request = request;
    check.target = socketTargetUrl(url);
    check.checkData = request->firstFlag();
    check.checkHeaders = request->secondFlag() || !request->headerNames.empty();
    check.headerNames = request->headerNames;
    check.quiet = true;
    check.probe = true;
    checkRequest(&check);
    return check.probeResult == 3 ? -1 : check.probeResult;
}

void PolicyFileManager::loadPolicyFile(const std::string& location, SecurityContext* context) {
    if (shutDown_ || location.empty()) return;
    std::string text = location;
    ipHostToHttpUrl(text);
    std::string host;
    int32_t port = 0;
    const bool tls = parseTlsSocketUrl(text, &host, &port);
    if (tls || parseXmlSocketUrl(text, &host, &port)) {
        for (const SocketPolicyRequest& r : socketRequests_)
            if (equalsIgnoringAsciiCase(r.host, host)) return;
        socketRequests_.push_front(
            {std::string(tls ? "tlssocket://" : "xmlsocket://") + host + ":" + std::to_string(port), host,
             port});
        return;
    }
    const std::string url = canonicalPolicyUrl(text);
    for (const auto& f : files_)
        if (equalsIgnoringAsciiCase(f->url, url) || equalsIgnoringAsciiCase(f->finalUrl, url)) return;
    if (!isNetworkUrl(url)) return;
    if (context && player_->urlChecks().classifyUrl(url, context, PlayerUrlChecks::kUrlKindLoad, false) !=
                       PlayerUrlChecks::kUrlAllowed)
        return;
    insertFile(PolicyFile::forUrl(this, domainFor(url), url, true));
}

// ---- The decision

void PolicyFileManager::checkRequest(PolicyCheck* check) {
    const bool first = check->firstCheck;
    check->firstCheck = false;
    const std::string& target = check->target;
    const std::string requesterUrl = check->request->firstUrl();
    if (hasHighByteBeforeQuery(target)) {
        logMessage(PolicyLevel::kError, kPolicyMsg104, {target});
        finish(check, 0);
        return;
    }
    if (first) {
        if (check->checkHeaders && (check->headerNames.empty() || check->headerNames[0].empty())) {
            finish(check, 0);
            return;
        }
        if (!check->quiet) {
            if (check->checkData) logMessage(PolicyLevel::kOk, kPolicyMsg93, {target, requesterUrl});
            if (check->checkHeaders) logMessage(PolicyLevel::kOk, kPolicyMsg94, {target, requesterUrl});
        }
    }
    expireFailed();

    SecurityContext* context = check->request->context();
    const std::string requester =
        context && context->sandboxType() == kSandboxLocalWithNetwork ? "*" : hostOfRequester(requesterUrl);
    const bool secure = startsWithIgnoringAsciiCase(requesterUrl, "https:");

    const bool socketRequest = isSocketTarget(target);
    std::string host;
    int32_t port = 0;
    SandboxDomain* domain = nullptr;
    if (socketRequest) {
        if (!parseXmlSocketUrl(target, &host, &port) && !parseTlsSocketUrl(target, &host, &port)) {
            finish(check, 0);
            return;
        }
        check->port = port;
        domain = domainFor(host);
    } else {
        domain = domainFor(target);
    }
    if (!domain) {
        finish(check, 0);
        return;
    }

    std::string reference;
    if (socketRequest) {
        HostState& state = hostState(domain);
        if (!check->address.isValid() && check->addressOrigin == 0 && state.cachedAddress.isValid()) {
            check->address = SocketAddress::copyFrom(state.cachedAddress, port);
            check->addressOrigin = 2;
        }
        if (first && check->addressOrigin == 1) {
            std::vector<PolicyFile*> stale;
            for (const auto& f : files_)
                if (f->socket && equalsIgnoringAsciiCase(f->host, host) && !f->address.isValid() &&
                    f->state == PolicyFile::kFailed)
                    stale.push_back(f.get());
            for (PolicyFile* f : stale) removeFile(f);
        }
        PolicyFile* master = masterSocketFile(host, check->address, check->tls);
        if (!master) {
            finish(check, 0);
            return;
        }
        if (isWaitingState(master->state)) {
            if (check->probe) {
                check->probeResult = 3;
                return;
            }
            master->waiting.push_back(check);
            return;
        }
        reference = target;
        createExplicitSocketFiles(host, check->address, master);
    } else {
        reference = canonicalPolicyUrl(makePolicyFileUrl(target, 0));
    }

    bool referenceSeen = false;
    bool someLoaded = false;
    PolicyFile* pending = nullptr;
    PolicyFile* grantedBy = nullptr;
    bool dataGranted = false;
    bool headersGranted = false;
    for (const auto& owned : files_) {
        PolicyFile* f = owned.get();
        if (socketRequest && f->socket && f->address.isValid() &&
            !(check->address.isValid() && SocketAddress::equals(f->address, check->address)))
            continue;
        if (equalsIgnoringAsciiCase(f->url, reference) || equalsIgnoringAsciiCase(f->finalUrl, reference))
            referenceSeen = true;
        if (!f->covers(target)) continue;
        if (isWaitingState(f->state)) {
            pending = f;
            continue;
        }
        if (f->state != PolicyFile::kLoaded) continue;
        someLoaded = true;
        if (socketRequest && f->socket) {
            dataGranted = f->allows(PolicyFile::kAccessRule, requester, !secure, nullptr, port);
        } else {
            if (check->checkData && !dataGranted)
                dataGranted = f->allows(PolicyFile::kAccessRule, requester, !secure, nullptr, 0);
            if (check->checkHeaders && !headersGranted)
                headersGranted =
                    f->allows(PolicyFile::kHeaderRule, requester, !secure, &check->headerNames, 0);
        }
        if (check->checkData && !dataGranted) continue;
        if (!check->checkHeaders || headersGranted) {
            grantedBy = f;
            break;
        }
        headersGranted = false;
    }

    if (grantedBy) {
        if (check->tls && !startsWithIgnoringAsciiCase(grantedBy->finalUrl, "tlssocket://")) {
            deny(check, kPolicyMsg88);
            return;
        }
        if (!check->quiet)
            logMessage(PolicyLevel::kOk, kPolicyMsg87, {target, requesterUrl, grantedBy->finalUrl});
        finish(check, 1);
        return;
    }
    if (check->probe) {
        if (pending || !referenceSeen)
            check->probeResult = 3;
        else
            deny(check, kPolicyMsg88);
        return;
    }
    if (pending) {
        pending->waiting.push_back(check);
        return;
    }
    bool fallback = false;
    if (!referenceSeen && !socketRequest) {
        if (domain->urlMetaPolicy.code == kMetaPolicyNone) {
            fallback = true;
        } else {
            auto file = PolicyFile::forUrl(this, domainFor(reference), reference, false);
            file->waiting.push_back(check);
            insertFile(std::move(file));
            return;
        }
    }
    if (!fallback && socketRequest) {
        if (!referenceSeen && domain->socketMetaPolicy.code == kMetaPolicyAll) {
            auto file = PolicyFile::forSocket(this, domain, target, host, port, &check->address, false);
            file->waiting.push_back(check);
            insertFile(std::move(file));
            return;
        }
        if (!check->address.isValid()) {
            deny(check, kPolicyMsg89);
            return;
        }
        if (port >= 1024 && requester == host) {
            logMessage(PolicyLevel::kError, kPolicyMsg79, {domainUrlOf(requesterUrl, true)});
            finish(check, 0);
            return;
        }
    }
    if (someLoaded) {
        deny(check, kPolicyMsg88);
        return;
    }
    // No document had anything to say: the player's own fallback decides
    // (it stores no user answers here, so a check it cannot settle waits on
    // the domain).
    SecurityCheckRequest* request = check->request;
    check->request = nullptr;
    const std::string targetText = check->target;
    delete check;
    if (!player_->urlChecks().legacyDomainDecision(request) && !player_->closing())
        logMessage(PolicyLevel::kError, kPolicyMsg88, {targetText, requesterUrl});
}

PolicyFile* PolicyFileManager::masterSocketFile(const std::string& host, const SocketAddress& address,
                                                bool tls) {
    for (const auto& f : files_) {
        if (!f->socket || !equalsIgnoringAsciiCase(f->host, host) || f->port != 843 ||
            f->state == PolicyFile::kDuplicate)
            continue;
        if (!f->address.isValid() || (address.isValid() && SocketAddress::equals(f->address, address)))
            return f.get();
    }
    bool isExplicit = false;
    for (const SocketPolicyRequest& r : socketRequests_)
        if (equalsIgnoringAsciiCase(r.host, host) && r.port == 843) isExplicit = true;
    const std::string location = std::string(tls ? "tlssocket://" : "xmlsocket://") + host + ":843";
    return insertFile(
        PolicyFile::forSocket(this, domainFor(host), location, host, 843, &address, isExplicit));
}

void PolicyFileManager::createExplicitSocketFiles(const std::string& host, const SocketAddress& address,
                                                  PolicyFile* master) {
    std::vector<SocketPolicyRequest> requests(socketRequests_.begin(), socketRequests_.end());
    for (const SocketPolicyRequest& r : requests) {
        if (!equalsIgnoringAsciiCase(r.host, host)) continue;
        bool exists = false;
        for (const auto& f : files_) {
            if (!f->socket || !equalsIgnoringAsciiCase(f->host, host) || f->port != r.port) continue;
            const bool sameAddress = f->address.isValid() == address.isValid() &&
                                     (!address.isValid() || SocketAddress::equals(f->address, address));
            if (sameAddress) exists = true;
        }
        if (exists) continue;
        auto file = PolicyFile::forSocket(this, master->domain, r.location, host, r.port, &address, true);
        const int32_t code = master->domain ? master->domain->socketMetaPolicy.code : 0;
        if (code != kMetaPolicyAll) {
            file->state = PolicyFile::kRejected;
            logMessage(PolicyLevel::kError, kPolicyMsg82, {r.location, metaPolicyName(code)});
        }
        insertFile(std::move(file));
    }
}

void PolicyFileManager::releaseWaiting(PolicyFile* file) {
    std::deque<PolicyCheck*> waiting;
    waiting.swap(file->waiting);
    for (PolicyCheck* check : waiting) checkRequest(check);
}

void PolicyFileManager::expireFailed() {
    const uint32_t t = now();
    std::vector<PolicyFile*> expired;
    for (const auto& f : files_)
        if (f->state == PolicyFile::kFailed && elapsedMs(t, f->failureTime) >= kFailedLifetimeMs)
            expired.push_back(f.get());
    for (PolicyFile* f : expired) removeFile(f);
}

// ---- The tick

void PolicyFileManager::tick() {
    if (shutDown_ || player_->closing() || player_->quitting().contentError()) return;
    std::vector<PolicyFile*> snapshot;
    for (const auto& f : files_) snapshot.push_back(f.get());
    for (PolicyFile* f : snapshot) {
        if (!isListed(f)) continue;
        switch (f->state) {
        case PolicyFile::kNew:
            f->state = PolicyFile::kLoading;
            if (f->socket)
                startSocketLoad(f);
            else
                startUrlLoad(f);
            break;
        case PolicyFile::kLoading:
            if (f->socket && f->timeoutApplies && f->connection &&
                elapsedMs(now(), f->startTime) >= kSocketTimeoutMs) {
                f->timedOut = true;
                logMessage(PolicyLevel::kWarning, kPolicyMsg80, {f->finalUrl});
                f->connection->closeNow();
            }
            break;
        case PolicyFile::kReleasePending:
            f->state = PolicyFile::kLoaded;
            releaseWaiting(f);
            break;
        default:
            break;
        }
    }
    // The exchanges under way are serviced here on every platform (after
    // the states, so that an answer is used on the next tick).
    snapshot.clear();
    for (const auto& f : files_)
        if (f->connection) snapshot.push_back(f.get());
    for (PolicyFile* f : snapshot)
        if (isListed(f) && f->connection) f->connection->poll();
}

void PolicyFileManager::startUrlLoad(PolicyFile* file) {
    // The player fetches it as a policy file's load and hands the text back
    // through onHttpPolicyLoaded.
    player_->loading().startPolicyFileLoad(file->url);
}

void PolicyFileManager::startSocketLoad(PolicyFile* file) {
    if (activeSocketLoads_ >= kMostSocketLoads) {
        file->state = PolicyFile::kNew;
        return;
    }
    PolicyConnection* loader = nullptr;
    if (startsWithIgnoringAsciiCase(file->url, "tlssocket://"))
        loader = new SecurePolicySocketLoader(this, file);
    else
        loader = new PolicySocketLoader(this, file);
    file->connection = loader;
    ++activeSocketLoads_;
    if (file->timeoutApplies) file->startTime = now();
    if (!loader->start(file->address, file->host, file->port)) {
        file->connection = nullptr;
        loader->detach();
        onSocketPolicyDone(file, false, nullptr);
    }
}

// ---- URL policy files

void PolicyFileManager::onHttpPolicyLoaded(const std::string& requestedUrl, const std::string& finalUrlText,
                                           bool ok, const char* body, const std::string* headers) {
    if (shutDown_ || player_->closing() || player_->quitting().contentError()) return;
    const std::string requested = canonicalPolicyUrl(requestedUrl);
    const std::string finalUrl = canonicalPolicyUrl(finalUrlText.empty() ? requestedUrl : finalUrlText);
    PolicyFile* file = findUrlFile(requested);
    if (!file) return;
    if (!ok) {
        if (!file->waiting.empty())
            logMessage(file->isExplicit ? PolicyLevel::kError : PolicyLevel::kWarning, kPolicyMsg55,
                       {requested});
        file->state = PolicyFile::kFailed;
        file->failureTime = now();
        finishUrlFile(file);
        return;
    }
    const bool wasMaster = file->master;
    const std::string oldDirectory = file->directory;
    file->setFinalUrl(finalUrl);
    if (file->master && file->domain) hostState(file->domain).master = file;

    bool duplicate = false;
    for (const auto& f : files_) {
        if (f.get() == file || f->socket || f->state == PolicyFile::kDuplicate) continue;
        for (const std::string* u : {&f->url, &f->finalUrl})
            if (!u->empty() &&
                (equalsIgnoringAsciiCase(*u, requested) || equalsIgnoringAsciiCase(*u, finalUrl)))
                duplicate = true;
    }
    const int32_t scheme = file->scheme();
    const bool web = scheme == 1 || scheme == 2;
    const bool hasHeaders = headers && !headers->empty();
    bool acceptable = true;
    bool noneThisResponse = false;
    if (web && hasHeaders) {
        std::string type;
        if (headerValue(*headers, "Content-Type", &type)) {
            const size_t semicolon = type.find(';');
            if (semicolon != std::string::npos) type.resize(semicolon);
            while (!type.empty() && type.back() == ' ') type.pop_back();
        }
        file->contentType = type;
        acceptable = !type.empty() && (startsWithIgnoringAsciiCase(type, "text/") ||
                                       equalsIgnoringAsciiCase(type, "application/xml") ||
                                       equalsIgnoringAsciiCase(type, "application/xhtml+xml"));
        std::string meta;
        if (headerValue(*headers, "X-Permitted-Cross-Domain-Policies", &meta) ||
            headerValue(*headers, "Permitted-Cross-Domain-Policies", &meta))
            file->parseMetaPolicyHeader(meta, &noneThisResponse);
    } else if (web) {
        if (!noHeadersWarned_) {
            noHeadersWarned_ = true;
            logMessage(PolicyLevel::kWarning, kPolicyMsg63, {});
        }
        if (file->domain) file->domain->urlMetaPolicy = {kMetaPolicyAll, kMetaSourceNoHeaders};
    }
    const bool sameOrigin = sameDomain(requested, finalUrl, true);
    if (sameOrigin && oldDirectory != file->directory)
        logMessage(PolicyLevel::kWarning, kPolicyMsg64, {requested, finalUrl});

    if (hasHighByteBeforeQuery(finalUrl)) {
        logMessage(PolicyLevel::kError, kPolicyMsg103, {finalUrl});
        file->state = PolicyFile::kRejected;
    } else if (!sameOrigin) {
        // A redirect to another origin would let that origin speak for
        // this one: the document is not used.
        logMessage(PolicyLevel::kError, kPolicyMsg65, {requested, finalUrl});
        file->state = PolicyFile::kRejected;
    } else if (duplicate) {
        file->state = PolicyFile::kDuplicate;
    } else if (noneThisResponse) {
        logMessage(PolicyLevel::kError, kPolicyMsg71, {finalUrl});
        file->state = PolicyFile::kRejected;
    } else if (!acceptable) {
        if (file->contentType.empty())
            logMessage(PolicyLevel::kError, kPolicyMsg62, {finalUrl});
        else
            logMessage(PolicyLevel::kError, kPolicyMsg61, {finalUrl, file->contentType});
        file->state = PolicyFile::kRejected;
    } else if (!file->parse(body)) {
        logMessage(PolicyLevel::kError, kPolicyMsg56, {finalUrl});
        file->state = PolicyFile::kRejected;
    } else {
        file->state = PolicyFile::kLoaded;
    }

    if (file->state == PolicyFile::kLoaded && !file->master && file->domain &&
        file->domain->urlMetaPolicy.source == kMetaSourceUnset && !wasMaster) {
        HostState& state = hostState(file->domain);
        PolicyFile* master = state.master;
        const std::string masterUrl = canonicalPolicyUrl(makePolicyFileUrl(finalUrl, 0));
        if (!master) master = findUrlFile(masterUrl);
        if (!master) master = insertFile(PolicyFile::forUrl(this, domainFor(masterUrl), masterUrl, false));
        if (master && isWaitingState(master->state)) {
            file->state = PolicyFile::kLoading;
            master->dependents.push_back(file);
            return;
        }
    }
    finishUrlFile(file);
}

void PolicyFileManager::finishUrlFile(PolicyFile* file) {
    if (file->state == PolicyFile::kLoaded) {
        bool usable = false;
        SandboxDomain::MetaPolicy fallbackPair;
        SandboxDomain::MetaPolicy& pair = file->domain ? file->domain->urlMetaPolicy : fallbackPair;
        const std::string hostText = file->domain ? file->domain->origin.host() : std::string();
        if (pair.source != kMetaSourceUnset) {
            switch (pair.code) {
            case kMetaPolicyAll:
                usable = true;
                break;
            case kMetaPolicyByContentType:
                usable = isPolicyContentType(file->contentType);
                break;
            case kMetaPolicyByFtpFilename: {
                const size_t slash = file->finalUrl.rfind('/');
                usable = slash != std::string::npos &&
                         equalsIgnoringAsciiCase(std::string_view(file->finalUrl).substr(slash),
                                                 "/crossdomain.xml");
                break;
            }
            case kMetaPolicyMasterOnly:
                usable = file->master;
                break;
            default:
                usable = false;
                break;
            }
        } else if (isPolicyContentType(file->contentType)) {
            logMessage(PolicyLevel::kWarning, kPolicyMsg81, {hostText, file->finalUrl});
            pair = {kMetaPolicyByContentType, kMetaSourceContentType};
            usable = true;
        } else {
            // Where nothing says otherwise only the master speaks for the host.
            logMessage(PolicyLevel::kWarning, kPolicyMsg78, {hostText});
            pair = {kMetaPolicyMasterOnly, kMetaSourceDefault};
            usable = file->master;
        }
        if (usable) {
            logMessage(PolicyLevel::kOk, kPolicyMsg60, {file->finalUrl});
        } else {
            file->state = PolicyFile::kRejected;
            if (file->master && pair.code == kMetaPolicyNone) {
                if (pair.source == kMetaSourceSiteControl) {
                    if (!file->accessRules().empty() || !file->headerRules().empty())
                        logMessage(PolicyLevel::kError, kPolicyMsg84, {file->finalUrl});
                } else {
                    logMessage(PolicyLevel::kError, kPolicyMsg82, {file->finalUrl, "none"});
                }
            } else {
                logMessage(PolicyLevel::kError, kPolicyMsg82, {file->finalUrl, metaPolicyName(pair.code)});
            }
        }
    }
    releaseWaiting(file);
    std::vector<PolicyFile*> dependents;
    dependents.swap(file->dependents);
    for (PolicyFile* dependent : dependents) {
        if (!isListed(dependent)) continue;
        dependent->state = PolicyFile::kLoaded;
        finishUrlFile(dependent);
    }
}

// ---- Socket policy files

void PolicyFileManager::onPolicySocketConnected(PolicyFile* file, const SocketAddress& peer) {
    if (!isListed(file) || !file->socket || file->state != PolicyFile::kLoading || file->address.isValid())
        return;
    if (!peer.isValid()) return;
    file->address = SocketAddress::copyFrom(peer, file->port);
    for (PolicyCheck* check : file->waiting) {
        check->address = SocketAddress::copyFrom(peer, check->port);
        check->addressOrigin = 3;
    }
    if (file->domain) {
        HostState& state = hostState(file->domain);
        if (!state.cachedAddress.isValid() || !SocketAddress::equals(state.cachedAddress, file->address)) {
            state.cachedAddress = file->address;
            file->domain->socketMetaPolicy = {};
        }
    }
    for (const auto& f : files_) {
        if (f.get() == file || !f->socket || !equalsIgnoringAsciiCase(f->host, file->host) ||
            f->port != file->port)
            continue;
        if (f->address.isValid() && SocketAddress::sameAddress(f->address, file->address)) {
            file->state = PolicyFile::kDuplicate;
            break;
        }
    }
}

void PolicyFileManager::onSocketPolicyDone(PolicyFile* file, bool success, const char* text) {
    if (shutDown_ || player_->closing() || player_->quitting().contentError() || !isListed(file)) return;
    file->connection = nullptr;
    --activeSocketLoads_;
    if (file->state == PolicyFile::kDuplicate) {
        releaseWaiting(file);
        return;
    }
    SandboxDomain::MetaPolicy fallbackPair;
    SandboxDomain::MetaPolicy& pair = file->domain ? file->domain->socketMetaPolicy : fallbackPair;
    const PolicyLevel documentLevel = file->isExplicit ? PolicyLevel::kError : PolicyLevel::kWarning;
    if (success) {
        const bool parsed = file->parse(text);
        if (pair.source == kMetaSourceUnset) pair = {kMetaPolicyAll, kMetaSourceDefault};
        if (file->master && pair.code == kMetaPolicyNone) {
            file->state = PolicyFile::kRejected;
            if (!file->accessRules().empty()) logMessage(PolicyLevel::kError, kPolicyMsg84, {file->finalUrl});
        } else if (parsed) {
            file->state = PolicyFile::kLoaded;
            logMessage(PolicyLevel::kOk, kPolicyMsg60, {file->finalUrl});
        } else {
            file->state = PolicyFile::kRejected;
            logMessage(documentLevel, kPolicyMsg56, {file->finalUrl});
        }
    } else if (file->timedOut) {
        file->state = PolicyFile::kFailed;
        file->failureTime = now();
    } else if (file->resultCode == PolicyFile::kAnswerNotPolicy) {
        logMessage(documentLevel, kPolicyMsg56, {file->url});
        file->state = PolicyFile::kRejected;
    } else if (file->resultCode == PolicyFile::kAnswerTooBig) {
        logMessage(PolicyLevel::kError, kPolicyMsg83, {file->url});
        file->state = PolicyFile::kRejected;
    } else {
        file->state = PolicyFile::kFailed;
        file->failureTime = now();
        if (file->isExplicit) logMessage(PolicyLevel::kError, kPolicyMsg55, {file->url});
    }
    if (pair.source == kMetaSourceUnset) pair = {kMetaPolicyAll, kMetaSourceDefault};
    if (file->state == PolicyFile::kLoaded)
        file->state = PolicyFile::kReleasePending;
    else
        releaseWaiting(file);
}

} // namespace player
