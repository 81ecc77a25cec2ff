#include "player/core/UrlStreamLoader.h"

#include <algorithm>
#include <cstdio>

#include "gc/GC.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/core/CorePlayer.h"
#include "player/core/UrlSecurity.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"

namespace player {

namespace {

// One report of a stream, carried through the completion queue to the
// live loader.
class StreamReport : public NetworkASyncMessageImpl {
public:
    explicit StreamReport(UrlStreamLoader::Report report, std::function<void()> consumed = {})
        : report_(std::move(report)), consumed_(std::move(consumed)) {}
    ~StreamReport() override {
        if (consumed_) consumed_();
    }
    void deliver(NetworkASync* target) override {
        static_cast<UrlStreamLoader*>(target)->deliverReport(report_);
    }

private:
    UrlStreamLoader::Report report_;
    std::function<void()> consumed_;
};

StreamReport* makeReport(UrlStreamLoader::Report::Kind kind, int32_t value = 0, std::string url = {},
                         std::string headers = {}, int64_t length = 0) {
    UrlStreamLoader::Report report;
    report.kind = kind;
    report.value = value;
    report.length = length;
    report.url = std::move(url);
    report.headers = std::move(headers);
    return new StreamReport(std::move(report));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

UrlStreamLoader::UrlStreamLoader(ASyncManager& manager, ASyncPlayer* player, UrlStreamClient* client)
    : NetworkASync(manager, player), client_(client) {}

void UrlStreamLoader::setTargetBase(ScriptPlayer* file) {
    targetBase_.set(file ? file->handle() : nullptr);
}

bool UrlStreamLoader::startRequest(UrlStreamProvider* provider, const UrlResolution& url, uint32_t flags,
                                   int32_t level, std::unique_ptr<RequestRecord>& record,
                                   const std::string& userAgent, const std::vector<uint8_t>& body,
                                   const std::string& headers, UrlStreamRequest::Options options) {
    options.userAgent = userAgent;
    const int32_t version = checkingPlayer_ ? checkingPlayer_->rootContentVersion() : 0;
    request_.setRequest(url, body.empty() ? nullptr : body.data(), int64_t(body.size()), headers.c_str(),
                        flags, version, options);
    level_ = level;
    record_ = std::move(record);
    return startWith(provider);
}

bool UrlStreamLoader::startWith(UrlStreamProvider* provider) {
    provider_ = provider;
    return provider && provider->start(*this);
}

bool UrlStreamLoader::open() {
    if (isCancelled() || refused_) return false;
    return !client_ || client_->urlStreamPrepareTarget(*this);
}

namespace {

// The path lies at or under the site's path, compared by whole segments:
// "/settings" covers "/settings" and "/settings/x", not "/settings-x".
bool pathUnder(const std::string& path, const std::string& sitePath) {
    if (sitePath.empty() || sitePath == "/") return true;
    if (path.compare(0, sitePath.size(), sitePath) != 0) return false;
    return path.size() == sitePath.size() || sitePath.back() == '/' || path[sitePath.size()] == '/';
}

bool isWebUrl(const UrlResolution& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

} // namespace

std::string UrlStreamLoader::checkedUrl(const std::string& text) const {
    std::string checked = text;
    const std::string& requested = request_.requestUrl().url();
    const size_t query = requested.find('?');
    if (query != std::string::npos) checked = checked.substr(0, checked.find('?')) + requested.substr(query);
    if (startsWithIgnoringAsciiCase(checked, "mhtml:")) {
        checked = checked.substr(6);
        checked = checked.substr(0, checked.find('!'));
    }
    return checked;
}

bool UrlStreamLoader::validateUrl(const std::string& text) {
    if (isCancelled()) return true;
    if (refused_) return false;
    const int32_t mode = security_.mode;
    if ((mode == 2 || mode == 4) && isScriptingUrl(text)) {
        refuse();
        return false;
    }
    const std::string checked = checkedUrl(text);
    const SecurityContext* requester = security_.context;
    const std::string requesterUrl = requester ? requester->urlText() : std::string();
    if (hasDotDotSegment(checked, true)) {
        if (checkingPlayer_)
            checkingPlayer_->tracing().debuggerUrlEvent(PlayerTracing::kUrlEventDotDot, checked,
                                                        requesterUrl);
        refuse();
        return false;
    }
    const UrlResolution url(checked);
    if (!requester || !checkingPlayer_) return true;
    const bool local =
        url.isFile() || url.kind() == UrlSchemeKind::kApp || url.kind() == UrlSchemeKind::kAppStorage;
    if (local && isLocalFileReadDisabledFor(checkingPlayer_->globals()->settings, requester)) {
        refuse();
        return false;
    }
    // The requester's own policy decides; the stream waits for it. Custom
    // headers need the target's leave as well (application and trusted
    // local content send them anywhere).
    if (mode == 1 || mode == 4) {
        const uint32_t sandbox = requester->sandboxType();
        const HttpHeaders custom(request_.headerText().c_str(), HttpHeaders::kModeAfterFirstLine);
        if (custom.hasHeaders() && sandbox != kSandboxApplication && sandbox != kSandboxLocalTrusted) {
            if (!startPolicyCheck(checked, kHeaderCheck, custom.names())) return false;
        }
        return startPolicyCheck(checked, kLoadCheck, {});
    }
    if (mode == 2 || mode == 3) {
        const uint32_t sandbox = requester->sandboxType();
        // Remote content (never runtime or application content) reads no
        // local file while local security is enforced.
        if (url.isFile() && sandbox == kSandboxRemote && !requester->isDomainPrivileged() &&
            checkingPlayer_->settings().localSecurityEnforced()) {
            checkingPlayer_->tracing().debuggerUrlEvent(PlayerTracing::kUrlEventRemoteReadsLocal, checked,
                                                        requesterUrl);
            refuse();
            return false;
        }
        // The settings site's pages are read by its own content only.
        const std::string& siteText = checkingPlayer_->globals()->settingsSiteUrl;
        if (!siteText.empty() && isWebUrl(url)) {
            const UrlResolution site(siteText);
            if (!site.host().empty() && url.host() == site.host() && pathUnder(url.path(), site.path()) &&
                (!isWebUrl(requester->url) || requester->url.host() != site.host())) {
                refuse();
                return false;
            }
        }
    }
    return true;
}

void UrlStreamLoader::refuse() {
    if (refused_) return;
    refused_ = true;
    // What waited for a check is never delivered.
    kept_.clear();
    pendingChecks_ = 0;
    postCompletion(makeReport(Report::kRefused));
}

void UrlStreamLoader::postFinalUrl(const std::string& url, int32_t redirectStatus) {
    postCompletion(makeReport(Report::kFinalUrl, redirectStatus, url));
}

void UrlStreamLoader::postOpened() {
    postCompletion(makeReport(Report::kOpened));
}

void UrlStreamLoader::postData(const uint8_t* data, int32_t length) {
    if (length <= 0 || !data) return;
    Report report;
    report.kind = Report::kData;
    report.value = length;
    report.bytes.assign(data, data + length);
    postCompletion(new StreamReport(std::move(report)));
}

void UrlStreamLoader::postData(std::vector<uint8_t>&& block, std::function<void()> consumed) {
    if (block.empty()) {
        if (consumed) consumed();
        return;
    }
    Report report;
    report.kind = Report::kData;
    report.value = int32_t(block.size());
    report.bytes = std::move(block);
    postCompletion(new StreamReport(std::move(report), std::move(consumed)));
}

void UrlStreamLoader::postSizeKnown(int64_t total) {
    postCompletion(
        makeReport(Report::kSizeKnown, int32_t(std::min<int64_t>(total, INT32_MAX)), {}, {}, total));
}

void UrlStreamLoader::postFinished() {
    postCompletion(makeReport(Report::kFinished));
}

void UrlStreamLoader::postFailed(int32_t status) {
    postCompletion(makeReport(Report::kFailed, status));
}

void UrlStreamLoader::postResponse(int32_t status, const std::string& responseUrl,
                                   const std::string& headers) {
    postCompletion(makeReport(Report::kResponse, status, responseUrl, headers));
}

void UrlStreamLoader::postRedirect(int32_t status, const std::string& url) {
    postCompletion(makeReport(Report::kRedirect, status, url));
}

void UrlStreamLoader::deliverReport(Report& report) {
    // A refused stream reports its refusal and nothing else, whatever the
    // provider had sent before or sends after it.
    if (refused_ && report.kind != Report::kRefused) return;
    switch (report.kind) {
    case Report::kResponse:
        if (!report.url.empty()) {
            request_.setFinalUrl(report.url);
            if (!validateUrl(report.url)) return;
        }
        // Its client hears of it in order with the data; while the URL's
        // check runs, nothing of the response (not even its status) is the
        // stream's, so a refused one shows none of it.
        if (pendingChecks_ > 0) {
            kept_.push_back(std::move(report));
            return;
        }
        break;
    case Report::kFinalUrl:
        request_.setFinalUrl(report.url);
        if (report.value > 0) {
            // A redirect the provider followed: the client holds what comes
            // from the new URL until its check (answered now or later)
            // allows it.
            request_.setHttpStatus(report.value);
            beginRedirect(report.value, report.url);
        }
        if (validateUrl(report.url)) endRedirectHold();
        return;
    case Report::kRedirect:
        request_.setHttpStatus(report.value);
        beginRedirect(report.value, report.url);
        followOrCheckRedirect(report.url);
        endRedirectHold();
        return;
    case Report::kRefused:
        break;
    default:
        // The requester's policy has not answered yet: the data waits.
        if (pendingChecks_ > 0) {
            kept_.push_back(std::move(report));
            return;
        }
        break;
    }
    dispatchReport(report);
}

void UrlStreamLoader::dispatchReport(Report& report) {
    // Kept with the stream: its client reads it when it needs it.
    if (report.kind == Report::kResponse) setResponse(report.value, report.url, report.headers);
    UrlStreamClient* client = client_;
    if (!client) return;
    switch (report.kind) {
    case Report::kRefused:
        client->urlStreamFailed(*this, 0);
        break;
    case Report::kOpened:
        client->urlStreamOpened(*this);
        break;
    case Report::kData:
        client->urlStreamData(*this, report.bytes.data(), int32_t(report.bytes.size()));
        break;
    case Report::kSizeKnown:
        client->urlStreamLengthKnown(*this, report.length);
        break;
    case Report::kFinished:
        client->urlStreamFinished(*this);
        break;
    case Report::kFailed:
        client->urlStreamFailed(*this, report.value);
        break;
    case Report::kResponse:
        client->urlStreamResponse(*this);
        break;
    case Report::kFinalUrl:
    case Report::kRedirect:
        break;
    }
}

// ---- Policy checks of loads and redirects

namespace {

// A check finds its loader by the loader's completion id; the low bits
// tell a load's check, a redirect's and a load's header check apart.
void* checkTag(int32_t id, int kind) {
    return reinterpret_cast<void*>((uintptr_t(uint32_t(id)) << 2) | uintptr_t(kind));
}

} // namespace

UrlStreamLoader* UrlStreamLoader::findByAsyncId(ASyncManager& manager, int32_t id, bool includeFinished) {
    NetworkASync* found = manager.findById(id);
    if (!found && includeFinished) found = manager.findCancelledById(id);
    return dynamic_cast<UrlStreamLoader*>(found);
}

bool UrlStreamLoader::startPolicyCheck(const std::string& url, int kind,
                                       std::vector<std::string> headerNames) {
    auto* context = const_cast<SecurityContext*>(security_.context);
    // A header check asks for the headers alone; the others for the data.
    const bool headersOnly = kind == kHeaderCheck;
    auto* check = new SecurityCheckRequest(securityOf(checkingPlayer_), context, urlSecurityCheckDone,
                                           context->urlText(), url, context->effectiveUrlText(), url,
                                           context->usesCurrentDomain() ? 1 : 2, !headersOnly, headersOnly);
    check->headerNames = std::move(headerNames);
    check->userData = checkTag(id(), kind);
    if (kind == kRedirectCheck)
        redirectCheckPending_ = true;
    else
        ++pendingChecks_;
    checkingPlayer_->urlChecks().checkUrlSecurity(check);
    return !isCancelled() && !refused_;
}

void UrlStreamLoader::urlSecurityCheckDone(SecurityCheckRequest* check, int result) {
    auto* player = PlayerSecurity::playerOf(check->player());
    if (!player) return;
    const auto tag = reinterpret_cast<uintptr_t>(check->userData);
    UrlStreamLoader* loader =
        findByAsyncId(player->async().asyncManager(), int32_t(uint32_t(tag >> 2)), false);
    if (!loader || loader->isCancelled()) return;
    SecurityContextScope scope(securityOf(player), check->context());
    const int kind = int(tag & 3);
    if (kind == kHeaderCheck && result != 1) loader->headersRefused_ = true;
    loader->checkAnswered(kind == kRedirectCheck, result == 1);
}

void UrlStreamLoader::checkAnswered(bool redirect, bool allowed) {
    if (refused_) return;
    if (redirect) {
        redirectCheckPending_ = false;
        const std::string& url = request_.pendingRedirect();
        if (allowed) {
            request_.setRequestUrl(UrlResolution(url));
            if (provider_) provider_->redirectChecked(*this, true);
            endRedirectHold();
            return;
        }
        if (provider_) provider_->redirectChecked(*this, false);
        notifyRefused();
        refuse();
        return;
    }
    if (!allowed) {
        // Nothing kept is delivered: the refusal drops it first.
        kept_.clear();
        notifyRefused();
        refuse();
        return;
    }
    if (pendingChecks_ > 0 && --pendingChecks_ > 0) return;
    std::vector<Report> kept;
    kept.swap(kept_);
    for (Report& report : kept) {
        if (refused_ || isCancelled()) break;
        dispatchReport(report);
    }
    endRedirectHold();
    if (provider_ && !refused_ && !isCancelled()) provider_->loadChecked(*this);
}

void UrlStreamLoader::notifyRefused() {
    if (checkingPlayer_) checkingPlayer_->urlRequests().notifyRefusedLoad(*this);
}

void UrlStreamLoader::beginRedirect(int32_t status, const std::string& text) {
    if (isCancelled() || refused_) return;
    redirectHeld_ = true;
    if (client_) client_->urlStreamRedirected(*this, status, checkedUrl(text));
}

void UrlStreamLoader::endRedirectHold() {
    if (!redirectHeld_ || refused_ || isCancelled() || pendingChecks_ > 0 || redirectCheckPending_) return;
    redirectHeld_ = false;
    if (client_) client_->urlStreamRedirectAllowed(*this);
}

void UrlStreamLoader::followOrCheckRedirect(const std::string& text) {
    if (isCancelled() || refused_) return;
    // Custom headers go to another site only as the requester's checks
    // allow, unless the requester is application or trusted local content.
    const SecurityContext* requester = security_.context;
    const uint32_t sandbox = requester ? requester->sandboxType() : kSandboxRemote;
    const bool trusted = requester && (sandbox == kSandboxApplication || sandbox == kSandboxLocalTrusted);
    if (HttpHeaders(request_.headerText().c_str(), HttpHeaders::kModeAfterFirstLine).hasHeaders() &&
        !trusted) {
        checkRedirect(text);
        return;
    }
    request_.setRequestUrl(UrlResolution(text));
    if (provider_) provider_->redirectChecked(*this, true);
}

bool UrlStreamLoader::checkRedirect(const std::string& text) {
    if (isCancelled()) return false;
    if (refused_) return false;
    const UrlResolution to(text);
    const UrlResolution& first = request_.firstUrl();
    // The same scheme and site as the first request: followed.
    if (!to.scheme().empty() && to.scheme() == first.scheme() &&
        equalsIgnoringAsciiCase(to.domain(), first.domain())) {
        request_.setRequestUrl(to);
        if (provider_) provider_->redirectChecked(*this, true);
        return true;
    }
    const HttpHeaders custom(request_.headerText().c_str(), HttpHeaders::kModeAfterFirstLine);
    if (security_.context && checkingPlayer_ && custom.hasHeaders()) {
        request_.setPendingRedirect(text);
        return startPolicyCheck(text, kRedirectCheck, custom.names());
    }
    if (provider_) provider_->redirectChecked(*this, false);
    refuse();
    return false;
}

void UrlStreamLoader::setTargetAtom(ScriptAtom target) {
    if (targetObject_) ScriptAtom::release(ScriptAtom::fromObjectPointer(targetObject_));
    targetObject_ = nullptr;
    targetRoot_.reset();
    targetLevel_ = -1;
    targetSet_ = true;
    if (target.isObject()) {
        targetObject_ = target.asObject();
        if (targetObject_) {
            ScriptAtom::retain(target);
            targetRoot_ = std::make_unique<HXgc::GCRoot>(HXgc::GC::collectorOf(targetObject_), &targetObject_,
                                                         sizeof targetObject_);
        }
    } else if (target.kind() == ScriptAtom::kInteger || target.kind() == ScriptAtom::kNumber) {
        const double value = target.toNumberFast();
        targetLevel_ = value >= 0 && value <= 2147483647.0 ? int32_t(value) : -1;
    }
}

void UrlStreamLoader::onCancel() {
    if (targetObject_) ScriptAtom::release(ScriptAtom::fromObjectPointer(targetObject_));
    targetObject_ = nullptr;
    targetRoot_.reset();
    kept_.clear();
    if (work_) work_->cancel();
}

bool UrlStreamLoader::loadsIntoLevelZero() const {
    if (target_) return false;
    if (flags() & kReceiverKindBits) return false;
    if (targetObject_) return false;
    return (targetSet_ ? targetLevel_ : level_) == 0;
}

void UrlStreamLoader::setResponse(int32_t status, const std::string& responseUrl,
                                  const std::string& headers) {
    httpStatus_ = status;
    responseUrl_ = responseUrl;
    responseHeaders_ = headers;
    request_.setResponseHeaders(HttpHeaders(headers.c_str(), HttpHeaders::kModeAsGiven), status);
}

std::string LocalStreamProvider::filePath(const std::string& url) const {
    std::string path = url.substr(0, url.find('?'));
    if (path.rfind("file://", 0) == 0) {
        path = path.substr(7);
        // file://localhost/... names the same file as file:///...
        if (path.rfind("localhost/", 0) == 0) path = path.substr(9);
        if (path.empty() || path[0] != '/') return {};
        return percentDecoded(path);
    }
    if (path.rfind("file:", 0) == 0)
        path = path.substr(5);
    else if (path.find("://") != std::string::npos)
        return {};
    if (path.empty()) return {};
    path = percentDecoded(path);
    if (path[0] != '/' && !base_.empty()) path = base_ + "/" + path;
    return path;
}

bool LocalStreamProvider::start(UrlStreamLoader& loader) {
    const std::string path = filePath(loader.url().url());
    if (path.empty()) return false;
    // A refused URL is never opened: the stream reports the refusal.
    if (!loader.validateUrl(loader.url().url())) return true;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // The request started; the stream reports that it failed.
        loader.postFailed(0);
        return true;
    }
    std::vector<uint8_t> bytes;
    uint8_t piece[4096];
    size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.insert(bytes.end(), piece, piece + n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // Nothing to receive it (a target path that names no clip any more):
    // the stream fails, and the load's listener hears it.
    if (failed || !loader.open()) {
        loader.postFailed(0);
        return true;
    }
    loader.postOpened();
    loader.postSizeKnown(int32_t(bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += kPieceBytes)
        loader.postData(bytes.data() + at, int32_t(std::min(kPieceBytes, bytes.size() - at)));
    loader.postFinished();
    return true;
}

} // namespace player
