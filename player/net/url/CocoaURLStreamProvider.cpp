#include "player/net/url/CocoaURLStreamProvider.h"

#include <sys/stat.h>

#include <algorithm>

#include "bytes/AsciiCase.h"
#include "host/foundation/url/URLCache.h"
#include "player/foundation/ContentVersions.h"
#include "player/net/url/PlayerURLAdapter.h"
#include "player/security/SandboxPolicy.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

bool beginsWith(const std::string& text, const char* prefix) {
    // The prefix is written in lower case.
    return bytes::asciiStartsIgnoringCase(text, prefix);
}

bool sameName(const std::string& a, const char* b) {
    return a.size() == std::char_traits<char>::length(b) && beginsWith(a, b);
}

// Asked at every block: the ids are the kernel's, so each is asked once.
bool isMainThread() {
    thread_local const pid_t self = ::gettid();
    static const pid_t process = ::getpid();
    return self == process;
}

// The header lines of a response: name, ": ", value and CR LF each.
std::string headerBlock(const hostfoundation::HTTPURLResponse& response) {
    std::string out;
    for (const auto& field : response.allHeaderFields()) out += field.first + ": " + field.second + "\r\n";
    return out;
}

} // namespace

CocoaURLStreamProvider::CocoaURLStreamProvider(UrlStreamLoader& loader, bool fileThread, bool holdsClock)
    : loader_(loader), flow_(std::make_shared<FlowState>()), fileThreadAllowed_(fileThread),
      holdsClock_(holdsClock) {}

void CocoaURLStreamProvider::markFinished() {
    finished_ = true;
    releaseClock();
}

void CocoaURLStreamProvider::releaseClock() {
    std::lock_guard<std::mutex> hold(clockLock_);
    clockHold_.reset();
}

CocoaURLStreamProvider::~CocoaURLStreamProvider() {
    // A cancelled provider let go of its adapter and connection already;
    // the stream's reaper deletes it under the manager's lock, which a
    // late callback of the adapter must not meet again.
    if (!cancelled_) cancel();
    releaseClock();
    if (fileThread_.joinable()) fileThread_.join();
    if (localFile_) std::fclose(localFile_);
}

bool CocoaURLStreamProvider::start() {
    requester_ = std::this_thread::get_id();
    if (loader_.url().isFile()) return startLocal();
    return startNetwork();
}

bool CocoaURLStreamProvider::startLocal() {
    const std::string& text = loader_.url().url();
    // A refused URL is never opened: the stream reports the refusal.
    if (!loader_.validateUrl(text)) return true;
    const std::string path = LocalStreamProvider().filePath(text);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        loader_.postFailed(0);
        return true;
    }
    localFile_ = std::fopen(path.c_str(), "rb");
    // Nothing to receive it: the stream fails, and the load's listener
    // hears it.
    if (localFile_ && !loader_.open()) {
        std::fclose(localFile_);
        localFile_ = nullptr;
    }
    if (!localFile_) {
        loader_.postFailed(0);
        return true;
    }
    const int64_t size = int64_t(info.st_size);
    loader_.postOpened();
    if (size > 0) loader_.postSizeKnown(size);
    if (size > kInlineFileBytes && !loader_.request().options().synchronous && fileThreadAllowed_) {
        finished_ = false;
        loader_.setDone(false);
        fileThread_ = std::thread([this] { readFileThread(); });
        return true;
    }
    std::vector<uint8_t> block(kInlineFileBytes);
    for (;;) {
        const size_t n = std::fread(block.data(), 1, block.size(), localFile_);
        if (n > 0) loader_.postData(block.data(), int32_t(n));
        if (n < block.size()) {
            if (std::ferror(localFile_))
                loader_.postFailed(0);
            else
                loader_.postFinished();
            break;
        }
    }
    std::fclose(localFile_);
    localFile_ = nullptr;
    return true;
}

void CocoaURLStreamProvider::readFileThread() {
    fileThreadId_ = std::this_thread::get_id();
    for (;;) {
        if (cancelled_) break;
        std::vector<uint8_t> block(kInlineFileBytes);
        const size_t n = std::fread(block.data(), 1, block.size(), localFile_);
        if (n > 0) {
            block.resize(n);
            sendData(std::move(block));
        }
        if (n < size_t(kInlineFileBytes)) {
            if (std::ferror(localFile_)) {
                errorCode_ = kFileReadError;
                loader_.postFailed(0);
            } else {
                loader_.postFinished();
            }
            break;
        }
    }
    std::fclose(localFile_);
    localFile_ = nullptr;
    finished_ = true;
    loader_.setDone(true);
}

bool CocoaURLStreamProvider::startNetwork() {
    std::optional<hostfoundation::URLRequest> request = createPlatformRequest(loader_.url().requestText());
    if (!request) return false;
    applyHeaders(*request);
    platformRequest_ = std::move(request);
    // Under the requester's policy (modes 1 and 4) nothing goes out to a
    // site before the policy allows it: a refused URL is never requested,
    // and one whose check is still out is sent when the check answers
    // (loadChecked). A synchronous request cannot wait for the player's
    // queue and goes out at once.
    const int32_t mode = loader_.security().mode;
    if ((mode == 1 || mode == 4) && !loader_.request().options().synchronous) {
        if (!loader_.validateUrl(loader_.url().url())) return true;
        if (loader_.waitingForCheck()) {
            startWhenChecked_ = true;
            return true;
        }
    }
    return startConnection();
}

void CocoaURLStreamProvider::loadChecked() {
    if (!startWhenChecked_ || cancelled_) return;
    startWhenChecked_ = false;
    if (startConnection()) return;
    errorCode_ = hostfoundation::URLError{hostcfnet::kUrlErrorBadUrl, {}}.code;
    loader_.postFailed(0);
    markFinished();
    loader_.setDone(true);
}

std::optional<hostfoundation::URLRequest>
CocoaURLStreamProvider::createPlatformRequest(const std::string& urlText) {
    std::string scheme, host;
    int32_t port = 0;
    if (!hostfoundation::urlOrigin(urlText, &scheme, &host, &port)) return std::nullopt;
    for (unsigned char c : urlText)
        if (c <= ' ' || c == 0x7F) return std::nullopt;
    const UrlStreamRequest& record = loader_.request();
    const UrlStreamRequest::Options& options = record.options();
    adapter_ = std::make_shared<Nimbra_PlayerURLAdapter>(this, options.synchronous, !isMainThread());
    hostfoundation::URLRequest request(urlText);
    // Nothing of the cache ever reaches the disk.
    hostfoundation::URLCache::shared().setDiskCapacity(0);
    request.setHttpShouldHandleCookies(options.handleCookies);
    const int32_t version = record.contentVersion();
    double timeout = 0;
    if (version >= contentversion::kHourUrlTimeout && version < contentversion::kScriptUrlTimeout)
        timeout = 3600;
    else if (version >= contentversion::kScriptUrlTimeout && options.timeoutMs > 0)
        timeout = options.timeoutMs / 1000;
    if (timeout > 0) request.setTimeoutInterval(timeout);
    if (!options.userName.empty()) adapter_->setCredentials(options.userName, options.password, urlText);
    return request;
}

bool CocoaURLStreamProvider::hasCustomHeaders() const {
    const std::string& text = loader_.request().headerText();
    const size_t end = text.find_first_of("\r\n");
    return end != std::string::npos && text.find(':', end) != std::string::npos;
}

void CocoaURLStreamProvider::applyHeaders(hostfoundation::URLRequest& request) {
    const UrlStreamRequest& record = loader_.request();
    const UrlStreamRequest::Options& options = record.options();
    bool useCache = options.useCache;
    std::string referer;
    bool haveReferer = false;
    request.setHttpMethod(record.method());
    const bool hasBody = record.hasBody() && record.method() != "GET";
    const std::string& text = record.headerText();
    if (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        const std::string type = text.substr(0, end);
        if (!type.empty() && (hasBody || options.alwaysSendContentType))
            request.setValue("Content-Type", type);
        while (end != std::string::npos) {
            const size_t begin = text.find_first_not_of("\r\n", end);
            if (begin == std::string::npos) break;
            end = text.find_first_of("\r\n", begin);
            const std::string line =
                text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string name = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            if (name.empty()) continue;
            if (sameName(name, "referer")) {
                referer = value;
                haveReferer = true;
                continue;
            }
            request.addValue(name, value);
            if (useCache && (sameName(name, "if-none-match") || sameName(name, "if-modified-since") ||
                             sameName(name, "if-match") || sameName(name, "if-range") ||
                             sameName(name, "if-unmodified-since") || sameName(name, "range")))
                useCache = false;
        }
    } else if (hasBody) {
        request.setValue("Content-Type", (record.flags() & UrlStreamLoader::kConnectionCall)
                                             ? "application/x-qmf"
                                             : "application/x-www-form-urlencoded");
    }
    request.setValue("User-Agent", options.userAgent.empty() ? kDefaultUserAgent : options.userAgent);
    if (const SecurityContext* context = loader_.security().context) {
        const SandboxPolicy* policy = context->domainPolicy();
        const std::string& contextUrl = context->urlText();
        const std::string& requestUrl = request.url();
        if (haveReferer && policy && policy->alwaysSendsReferrer()) {
            request.setValue("Referer", referer);
        } else if ((beginsWith(requestUrl, "https:") && beginsWith(contextUrl, "https:")) ||
                   beginsWith(contextUrl, "http:") || beginsWith(contextUrl, "app:") ||
                   beginsWith(contextUrl, "app-storage:")) {
            if (!contextUrl.empty()) request.setValue("Referer", contextUrl);
        }
    }
    request.setValue(kVersionHeader, kVersionText);
    request.setCachePolicy(useCache ? hostfoundation::URLRequestCachePolicy::UseProtocolCachePolicy
                                    : hostfoundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    if (hasBody) request.setHttpBody(record.body());
}

bool CocoaURLStreamProvider::startConnection() {
    auto connection = hostfoundation::URLConnection::create(*platformRequest_, adapter_);
    {
        std::lock_guard<std::mutex> hold(connectionLock_);
        if (cancelled_) return false;
        connection_ = connection;
    }
    {
        std::lock_guard<std::mutex> hold(flow_->lock);
        flow_->connection = connection;
        if (flow_->ownerHeld) connection->setReceivePaused(true);
    }
    ended_ = false;
    if (loader_.request().options().synchronous) {
        adapter_->setIsRunning(true);
        if (!connection->start()) {
            adapter_->setIsRunning(false);
            return false;
        }
        // Only the request's own messages run meanwhile.
        adapter_->runSynchronousMessages();
        return true;
    }
    finished_ = false;
    loader_.setDone(false);
    if (holdsClock_) {
        const double timeout = platformRequest_->timeoutInterval();
        std::lock_guard<std::mutex> hold(clockLock_);
        clockHold_ =
            std::make_unique<hostfoundation::VirtualClockHold>(timeout > 0 ? timeout : kClockHoldSeconds);
    }
    if (!connection->start()) {
        releaseClock();
        finished_ = true;
        loader_.setDone(true);
        std::lock_guard<std::mutex> hold(connectionLock_);
        connection_.reset();
        return false;
    }
    return true;
}

void CocoaURLStreamProvider::redirectChecked(bool allowed) {
    if (cancelled_) return;
    UrlStreamRequest& record = loader_.request();
    if (allowed && record.adjustMethodForRedirect(httpStatus_)) {
        httpStatus_ = 0;
        std::optional<hostfoundation::URLRequest> request =
            createPlatformRequest(loader_.url().requestText());
        if (request) {
            applyHeaders(*request);
            platformRequest_ = std::move(request);
            if (startConnection()) return;
        }
        // The request cannot be made again: the load ends in the client's
        // error rather than never.
        errorCode_ = hostfoundation::URLError{hostcfnet::kUrlErrorBadUrl, {}}.code;
        loader_.postFailed(0);
        markFinished();
        loader_.setDone(true);
        return;
    }
    markFinished();
    loader_.setDone(true);
}

bool CocoaURLStreamProvider::requesterIsTrusted() const {
    const SecurityContext* context = loader_.security().context;
    if (!context) return false;
    const uint32_t sandbox = context->sandboxType();
    return sandbox == kSandboxApplication || sandbox == kSandboxLocalTrusted;
}

void CocoaURLStreamProvider::checkRedirect(int32_t status, const std::string& url) {
    {
        std::lock_guard<std::mutex> hold(connectionLock_);
        connection_.reset();
    }
    // The stream's checks answer on the player's side, through
    // CocoaURLStreamFactory::redirectChecked: the clock goes on meanwhile.
    loader_.postRedirect(status, url);
    releaseClock();
}

void CocoaURLStreamProvider::handleResponseMessage(const hostfoundation::HTTPURLResponse& response) {
    if (cancelled_) return;
    responseUrl_ = response.url();
    const int32_t status = response.statusCode();
    expectedLength_ = response.expectedContentLength();
    const UrlStreamRequest& record = loader_.request();
    const bool delivers = status < 400 || record.options().deliverErrorBodies ||
                          record.contentVersion() >= contentversion::kHttpErrorBodies;
    loader_.postResponse(status, response.url(), headerBlock(response));
    httpStatus_ = status;
    if (delivers && !opened_.exchange(true)) {
        loader_.postOpened();
        if (expectedLength_ >= 0) loader_.postSizeKnown(expectedLength_);
    }
}

void CocoaURLStreamProvider::handleDataMessage(std::vector<uint8_t>&& block, bool madeOnOtherThread) {
    const UrlStreamRequest& record = loader_.request();
    const int32_t status = httpStatus_;
    const bool success = status == 0 || (status >= 200 && status <= 299);
    std::shared_ptr<FlowState> flow = madeOnOtherThread ? flow_ : nullptr;
    if (!(success || record.options().deliverErrorBodies ||
          record.contentVersion() >= contentversion::kHttpErrorBodies)) {
        if (flow) flow->consumed();
        return;
    }
    if (!flow) {
        loader_.postData(std::move(block), nullptr);
        return;
    }
    loader_.postData(std::move(block), [flow] { flow->consumed(); });
}

void CocoaURLStreamProvider::FlowState::consumed() {
    bool wake = false;
    {
        // Holding back and going on are both decided and done under the
        // lock, so that the last word is always the one that counts.
        std::lock_guard<std::mutex> hold(lock);
        wake = inFlight-- == kMaxMessagesInFlight;
        if (connectionHeld && inFlight <= kResumeMark) {
            connectionHeld = false;
            if (auto held = connection.lock(); held && !ownerHeld) held->setReceivePaused(false);
        }
    }
    if (wake) signal.notify_all();
}

void CocoaURLStreamProvider::setReceiveHeld(bool held) {
    std::lock_guard<std::mutex> hold(flow_->lock);
    if (flow_->ownerHeld == held) return;
    flow_->ownerHeld = held;
    if (held || !flow_->connectionHeld)
        if (auto connection = flow_->connection.lock()) connection->setReceivePaused(held);
}

int32_t CocoaURLStreamProvider::messagesInFlight() {
    std::lock_guard<std::mutex> hold(flow_->lock);
    return flow_->inFlight;
}

int32_t CocoaURLStreamProvider::mostMessagesInFlight() {
    std::lock_guard<std::mutex> hold(flow_->lock);
    return flow_->most;
}

void CocoaURLStreamProvider::sendData(std::vector<uint8_t>&& block) {
    const bool counted = !loader_.request().options().synchronous && !isMainThread();
    const bool onFileThread = fileThreadId_ == std::this_thread::get_id();
    if (counted) {
        std::lock_guard<std::mutex> hold(flow_->lock);
        const bool full = ++flow_->inFlight >= kMaxMessagesInFlight;
        flow_->most = std::max(flow_->most, flow_->inFlight);
        // The connection's thread serves every other load too: its
        // transfer holds back while 4 are in flight rather than waiting.
        if (full && !onFileThread && !flow_->connectionHeld)
            if (auto held = flow_->connection.lock()) {
                flow_->connectionHeld = true;
                held->setReceivePaused(true);
            }
    }
    handleDataMessage(std::move(block), counted);
    // Blocks in flight wait for the player's frames: the clock goes on
    // (the rest of a large body then comes as the frames take it).
    if (counted && !onFileThread && messagesInFlight() >= kMaxMessagesInFlight) releaseClock();
    if (!counted || !onFileThread) return;
    std::unique_lock<std::mutex> hold(flow_->lock);
    flow_->signal.wait(hold, [&] { return flow_->inFlight < kMaxMessagesInFlight || cancelled_; });
}

void CocoaURLStreamProvider::handleErrorMessage(int32_t code) {
    if (code == hostcfnet::kUrlErrorUserCancelledAuthentication ||
        code == hostcfnet::kUrlErrorUserAuthenticationRequired) {
        httpStatus_ = 401;
        finish();
    } else if (!cancelled_ && !ended_.exchange(true)) {
        {
            std::lock_guard<std::mutex> hold(connectionLock_);
            connection_.reset();
        }
        errorCode_ = code;
        loader_.postFailed(0);
    }
    markFinished();
    loader_.setDone(true);
    if (adapter_) adapter_->clearAdapter();
}

void CocoaURLStreamProvider::handleFinishMessage() {
    finish();
    markFinished();
    loader_.setDone(true);
    if (adapter_) adapter_->clearAdapter();
}

void CocoaURLStreamProvider::finish() {
    if (cancelled_ || ended_.exchange(true)) return;
    const int32_t status = httpStatus_;
    // A redirect left unfollowed is a load that completed with its 3xx.
    const bool success = status == 0 || (status >= 200 && status <= 399);
    if (success || loader_.request().options().deliverErrorBodies)
        loader_.postFinished();
    else
        loader_.postFailed(status);
    std::lock_guard<std::mutex> hold(connectionLock_);
    connection_.reset();
}

void CocoaURLStreamProvider::cancel() {
    std::shared_ptr<hostfoundation::URLConnection> connection;
    {
        std::lock_guard<std::mutex> hold(connectionLock_);
        cancelled_ = true;
        connection = std::move(connection_);
    }
    if (adapter_) adapter_->clearAdapter();
    if (connection) connection->cancel();
    releaseClock();
    { std::lock_guard<std::mutex> hold(flow_->lock); }
    flow_->signal.notify_all();
    if (!fileThread_.joinable()) {
        markFinished();
        loader_.setDone(true);
    }
}

bool CocoaURLStreamFactory::start(UrlStreamLoader& loader) {
    const UrlResolution& url = loader.url();
    const bool realClock = !realClock_ || realClock_();
    const bool network = url.scheme() == "http" || url.scheme() == "https";
    if (url.isFile() || network) {
        auto provider = std::make_unique<CocoaURLStreamProvider>(loader, realClock, network && !realClock);
        CocoaURLStreamProvider* started = provider.get();
        loader.setWork(std::move(provider));
        return started->start();
    }
    return others_ && others_->start(loader);
}

void CocoaURLStreamFactory::redirectChecked(UrlStreamLoader& loader, bool follow) {
    if (auto* provider = dynamic_cast<CocoaURLStreamProvider*>(loader.work()))
        provider->redirectChecked(follow);
}

void CocoaURLStreamFactory::loadChecked(UrlStreamLoader& loader) {
    if (auto* provider = dynamic_cast<CocoaURLStreamProvider*>(loader.work())) provider->loadChecked();
}

} // namespace player
