#include "player/net/url/PlayerURLAdapter.h"

#include <unistd.h>

#include <chrono>

#include "bytes/AsciiCase.h"
#include "host/foundation/Bundle.h"
#include "host/foundation/RunLoop.h"
#include "player/net/url/CocoaURLStreamProvider.h"

namespace player {

namespace {

bool sameOrigin(const std::string& url, const hostfoundation::URLProtectionSpace& space) {
    std::string scheme, host;
    int32_t port = 0;
    return hostfoundation::urlOrigin(url, &scheme, &host, &port) && scheme == space.protocol &&
           host == space.host && port == space.port;
}

bool sameOriginUrls(const std::string& a, const std::string& b) {
    std::string s1, h1, s2, h2;
    int32_t p1 = 0, p2 = 0;
    return hostfoundation::urlOrigin(a, &s1, &h1, &p1) && hostfoundation::urlOrigin(b, &s2, &h2, &p2) &&
           s1 == s2 && h1 == h2 && p1 == p2;
}

} // namespace

bool isServerTrustAuthentication(const hostfoundation::URLProtectionSpace& space) {
    return bytes::asciiEqualIgnoringCase(space.authenticationMethod,
                                         hostfoundation::kAuthenticationMethodServerTrust);
}

bool isClientCertificateAuthentication(const hostfoundation::URLProtectionSpace& space) {
    return bytes::asciiEqualIgnoringCase(space.authenticationMethod,
                                         hostfoundation::kAuthenticationMethodClientCertificate);
}

Nimbra_PlayerURLAdapter::Nimbra_PlayerURLAdapter(CocoaURLStreamProvider* provider, bool syncRequest,
                                                 bool inBackgroundThread)
    : mCppLoader(provider), mIsSyncRequest(syncRequest), mIsInBGThread(inBackgroundThread),
      mCppLoaderThread(std::this_thread::get_id()) {
    if (mIsInBGThread && !mIsSyncRequest) setUpThreadingSupport();
}

void Nimbra_PlayerURLAdapter::setUpThreadingSupport() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!notifyToThread) notifyToThread = &hostfoundation::RunLoop::current();
}

void Nimbra_PlayerURLAdapter::setIsRunning(bool running) {
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        mIsRunning = running;
    }
    queueSignal_.notify_all();
}

bool Nimbra_PlayerURLAdapter::isRunning() {
    std::lock_guard<std::mutex> hold(queueLock_);
    return mIsRunning;
}

void Nimbra_PlayerURLAdapter::clearAdapter() {
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        mCppLoader = nullptr;
    }
    setIsRunning(false);
}

bool Nimbra_PlayerURLAdapter::hasProvider() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return mCppLoader != nullptr;
}

void Nimbra_PlayerURLAdapter::setCredentials(const std::string& user, const std::string& password,
                                             const std::string& originUrl) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    mAuthUser = user;
    mAuthPassword = password;
    mAuthOrigin = originUrl;
    mHasCredentials = true;
}

void Nimbra_PlayerURLAdapter::withProvider(const std::function<void(CocoaURLStreamProvider&)>& work) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (mCppLoader) work(*mCppLoader);
}

void Nimbra_PlayerURLAdapter::sendAsyncMessage(Message message) {
    if (!hasProvider()) return;
    if (mIsSyncRequest && std::this_thread::get_id() != mCppLoaderThread) {
        {
            std::lock_guard<std::mutex> hold(queueLock_);
            notifications.push_back(std::move(message));
        }
        queueSignal_.notify_all();
        return;
    }
    hostfoundation::RunLoop* requester = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        requester = mIsInBGThread ? notifyToThread : nullptr;
    }
    if (requester && std::this_thread::get_id() != mCppLoaderThread) {
        // The background requester's run loop wakes and runs it.
        std::weak_ptr<Nimbra_PlayerURLAdapter> self = weak_from_this();
        requester->post([self, message = std::move(message)] {
            if (auto adapter = self.lock()) adapter->withProvider(message);
        });
        return;
    }
    withProvider(message);
}

void Nimbra_PlayerURLAdapter::runSynchronousMessages() {
    std::unique_lock<std::mutex> hold(queueLock_);
    for (;;) {
        while (!notifications.empty()) {
            Message message = std::move(notifications.front());
            notifications.pop_front();
            hold.unlock();
            withProvider(message);
            hold.lock();
        }
        if (!mIsRunning) break;
        queueSignal_.wait_for(hold, std::chrono::milliseconds(100));
    }
    notifications.clear();
}

void Nimbra_PlayerURLAdapter::handleAuthenticationChallenge(
    const std::shared_ptr<hostfoundation::URLAuthenticationChallenge>& challenge) {
    // The dialog's resource is looked up; no dialog is shown on this
    // device, so the challenge is cancelled and the load ends as a 401.
    (void)hostfoundation::Bundle::main().pathForResource("AuthDialog", "nib");
    const hostfoundation::URLProtectionSpace& space = challenge->protectionSpace();
    (void)space.host;
    (void)space.realm;
    (void)space.isProxy;
    challenge->cancel();
}

std::optional<hostfoundation::URLRequest>
Nimbra_PlayerURLAdapter::willSendRequest(hostfoundation::URLConnection& connection,
                                         const hostfoundation::URLRequest& proposed,
                                         const hostfoundation::HTTPURLResponse& redirectResponse) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!mCppLoader) {
        connection.cancel();
        return std::nullopt;
    }
    if (proposed.url().empty()) return proposed;
    CocoaURLStreamProvider& provider = *mCppLoader;
    const UrlStreamRequest::Options& options = provider.loader().request().options();
    if (!options.followRedirects) {
        // The 3xx is the response, and the load ends with it.
        provider.handleResponseMessage(redirectResponse);
        provider.handleFinishMessage();
        connection.cancel();
        return std::nullopt;
    }
    provider.setHttpStatus(redirectResponse.statusCode());
    if (provider.hasCustomHeaders() && !provider.requesterIsTrusted()) {
        // Custom headers of other content go on only after the stream's
        // checks passed the new URL: the request is made again then.
        connection.cancel();
        provider.checkRedirect(redirectResponse.statusCode(), proposed.url());
        return std::nullopt;
    }
    // The stream's checks look at the URL the request goes on to.
    provider.loader().postFinalUrl(proposed.url(), redirectResponse.statusCode());
    // The method by the redirect's rules: GET and HEAD go on as they are,
    // a POST becomes a GET without body (but on 307 and 308), any other
    // method is not followed.
    const UrlStreamRequest& record = provider.loader().request();
    const std::string& method = record.method();
    const int32_t status = redirectResponse.statusCode();
    hostfoundation::URLRequest next = proposed;
    if (method == "GET" || method == "HEAD") {
        next.setHttpMethod(method);
    } else if (method == "POST" && status != 307 && status != 308) {
        next.setHttpMethod("GET");
    } else {
        return std::nullopt;
    }
    next.setHttpBody({});
    return next;
}

void Nimbra_PlayerURLAdapter::didReceiveAuthenticationChallenge(
    hostfoundation::URLConnection& connection,
    const std::shared_ptr<hostfoundation::URLAuthenticationChallenge>& challenge) {
    (void)connection;
    std::unique_lock<std::recursive_mutex> hold(lock_);
    mLastAuthenticationResponse = challenge->failureResponse();
    const hostfoundation::URLProtectionSpace& space = challenge->protectionSpace();
    // The request's own user name and password answer one challenge of
    // the request's own origin, never after a redirect elsewhere, and
    // last for this request only.
    if (mCppLoader && mCppLoader->loader().request().options().useCredentials && mHasCredentials &&
        !mCredentialsUsed && challenge->previousFailureCount() == 0 && !isServerTrustAuthentication(space) &&
        sameOrigin(mAuthOrigin, space) && sameOriginUrls(mAuthOrigin, connection.currentRequest().url())) {
        mCredentialsUsed = true;
        const hostfoundation::URLCredential credential{mAuthUser, mAuthPassword,
                                                       hostfoundation::URLCredentialPersistence::None};
        hold.unlock();
        challenge->useCredential(credential);
        return;
    }
    if (mCppLoader && !mIsInBGThread) {
        hold.unlock();
        handleAuthenticationChallenge(challenge);
        return;
    }
    hold.unlock();
    challenge->cancel();
}

void Nimbra_PlayerURLAdapter::didReceiveResponse(hostfoundation::URLConnection& connection,
                                                 const hostfoundation::HTTPURLResponse& response) {
    (void)connection;
    sendAsyncMessage(
        [response](CocoaURLStreamProvider& provider) { provider.handleResponseMessage(response); });
}

void Nimbra_PlayerURLAdapter::didReceiveData(hostfoundation::URLConnection& connection,
                                             std::vector<uint8_t>&& data) {
    (void)connection;
    if (mIsSyncRequest) {
        auto block = std::make_shared<std::vector<uint8_t>>(std::move(data));
        sendAsyncMessage([block](CocoaURLStreamProvider& provider) { provider.sendData(std::move(*block)); });
        return;
    }
    withProvider([&](CocoaURLStreamProvider& provider) { provider.sendData(std::move(data)); });
}

std::optional<hostfoundation::CachedURLResponse>
Nimbra_PlayerURLAdapter::willCacheResponse(hostfoundation::URLConnection& connection,
                                           const hostfoundation::CachedURLResponse& proposed) {
    (void)connection;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (mCppLoader && mCppLoader->loader().request().options().cacheResponse) return proposed;
    return std::nullopt;
}

void Nimbra_PlayerURLAdapter::didFinishLoading(hostfoundation::URLConnection& connection) {
    (void)connection;
    sendAsyncMessage([](CocoaURLStreamProvider& provider) { provider.handleFinishMessage(); });
    withProvider([](CocoaURLStreamProvider& provider) { provider.markFinished(); });
    if (mIsSyncRequest) setIsRunning(false);
}

void Nimbra_PlayerURLAdapter::didFailWithError(hostfoundation::URLConnection& connection,
                                               const hostfoundation::URLError& error) {
    (void)connection;
    const bool certificate = error.code <= hostcfnet::kUrlErrorServerCertificateHasBadDate &&
                             error.code >= hostcfnet::kUrlErrorServerCertificateNotYetValid;
    if (!certificate && error.code == hostcfnet::kUrlErrorUserCancelledAuthentication) {
        // The 401 and its headers reach the player before the error.
        std::optional<hostfoundation::HTTPURLResponse> failure;
        {
            std::lock_guard<std::recursive_mutex> hold(lock_);
            failure = std::move(mLastAuthenticationResponse);
            mLastAuthenticationResponse.reset();
        }
        if (failure)
            sendAsyncMessage(
                [r = *failure](CocoaURLStreamProvider& provider) { provider.handleResponseMessage(r); });
    }
    const int32_t code = error.code;
    sendAsyncMessage([code](CocoaURLStreamProvider& provider) { provider.handleErrorMessage(code); });
    withProvider([](CocoaURLStreamProvider& provider) { provider.markFinished(); });
    if (mIsSyncRequest) setIsRunning(false);
}

} // namespace player
