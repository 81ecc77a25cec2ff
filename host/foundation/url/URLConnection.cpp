#include "host/foundation/url/URLConnection.h"

#include <thread>

#include "host/cfnetwork/ProxySettings.h"
#include "host/cfnetwork/StreamPair.h"
#include "host/foundation/url/HTTPCookieStorage.h"
#include "host/foundation/url/URLCache.h"
#include "host/foundation/url/WwwAuthenticate.h"

namespace hostfoundation {

namespace {

std::string base64(const std::string& text) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(text[i])) << 16 | uint32_t(uint8_t(text[i + 1])) << 8 |
                           uint32_t(uint8_t(text[i + 2]));
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += digits[(n >> 6) & 63];
        out += digits[n & 63];
    }
    if (i + 1 == text.size()) {
        const uint32_t n = uint32_t(uint8_t(text[i])) << 16;
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        const uint32_t n = uint32_t(uint8_t(text[i])) << 16 | uint32_t(uint8_t(text[i + 1])) << 8;
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += digits[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

bool isCertificateError(int32_t code) {
    return code <= hostcfnet::kUrlErrorServerCertificateHasBadDate &&
           code >= hostcfnet::kUrlErrorServerCertificateNotYetValid;
}

bool isRedirect(int32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HTTPURLResponse responseOf(const std::string& url, const hostcfnet::HttpMessage& head) {
    return HTTPURLResponse(url, head.status(), head.allFields());
}

} // namespace

std::shared_ptr<URLConnection> URLConnection::create(const URLRequest& request,
                                                     std::shared_ptr<URLConnectionDelegate> delegate) {
    return std::shared_ptr<URLConnection>(new URLConnection(request, std::move(delegate)));
}

URLConnection::~URLConnection() {
    if (stream_) stream_->close();
}

URLRequest URLConnection::currentRequest() {
    std::lock_guard<std::mutex> hold(lock_);
    return request_;
}

std::shared_ptr<URLConnectionDelegate> URLConnection::liveDelegate() {
    std::lock_guard<std::mutex> hold(lock_);
    return cancelled_ ? nullptr : delegate_;
}

bool URLConnection::start() {
    std::unique_lock<std::mutex> hold(lock_);
    if (cancelled_ || stream_) return false;
    std::string scheme, host;
    int32_t port = 0;
    if (!urlOrigin(request_.url(), &scheme, &host, &port) || (scheme != "http" && scheme != "https"))
        return false;
    if (request_.httpMethod() == "GET" &&
        request_.cachePolicy() == URLRequestCachePolicy::UseProtocolCachePolicy) {
        if (std::optional<CachedURLResponse> cached = URLCache::shared().cachedResponse(request_.url())) {
            // Delivered from a thread of its own, as the network would.
            ++generation_;
            hold.unlock();
            std::thread([self = shared_from_this(), c = std::move(*cached)]() mutable {
                self->deliverCached(std::move(c));
            }).detach();
            return true;
        }
    }
    return openStream();
}

void URLConnection::deliverCached(CachedURLResponse cached) {
    if (auto delegate = liveDelegate()) delegate->didReceiveResponse(*this, cached.response);
    if (!cached.data.empty())
        if (auto delegate = liveDelegate()) delegate->didReceiveData(*this, std::move(cached.data));
    if (auto delegate = liveDelegate()) delegate->didFinishLoading(*this);
    std::lock_guard<std::mutex> hold(lock_);
    delegate_.reset();
}

bool URLConnection::openStream() {
    hostcfnet::HttpMessage message = hostcfnet::HttpMessage::request(request_.httpMethod(), request_.url());
    for (const auto& field : request_.allHeaderFields()) message.addField(field.first, field.second);
    if (request_.httpShouldHandleCookies() && !request_.value("Cookie")) {
        const std::string cookies = HTTPCookieStorage::shared().cookieHeaderFor(request_.url());
        if (!cookies.empty()) message.addField("Cookie", cookies);
    }
    if (credential_ && !request_.value("Authorization"))
        message.addField("Authorization", "Basic " + base64(credential_->user + ":" + credential_->password));
    if (request_.httpMethod() != "GET") message.setBody(request_.httpBody());
    auto stream = hostcfnet::HttpReadStream::create(std::move(message));
    if (pinned_) stream->setPinnedCertificate(*pinned_);
    stream->setProxySettings(hostcfnet::copySystemProxySettings());
    stream->setTimeout(request_.timeoutInterval());
    stream->setReceivePaused(paused_);
    ++generation_;
    caching_ = false;
    cacheBody_.clear();
    pendingChallengeResponse_.reset();
    pendingTrustFailure_.reset();
    stream_ = stream;
    return stream->open(this);
}

void URLConnection::cancel() {
    std::shared_ptr<hostcfnet::HttpReadStream> stream;
    std::shared_ptr<URLConnectionDelegate> delegate;
    {
        std::lock_guard<std::mutex> hold(lock_);
        cancelled_ = true;
        stream = std::move(stream_);
        delegate = std::move(delegate_);
    }
    if (stream) stream->close();
}

void URLConnection::setReceivePaused(bool paused) {
    std::shared_ptr<hostcfnet::HttpReadStream> stream;
    {
        std::lock_guard<std::mutex> hold(lock_);
        paused_ = paused;
        // A challenge holds its stream until it is answered.
        if (pendingChallengeResponse_) return;
        stream = stream_;
    }
    if (stream) stream->setReceivePaused(paused);
}

void URLConnection::httpStreamHasResponseHeader(hostcfnet::HttpReadStream& stream,
                                                const hostcfnet::HttpMessage& head) {
    // The delegate may let go of the connection while it is called.
    const std::shared_ptr<URLConnection> self = shared_from_this();
    std::unique_lock<std::mutex> hold(lock_);
    if (cancelled_ || stream_.get() != &stream) return;
    const std::string url = request_.url();
    const HTTPURLResponse response = responseOf(url, head);
    if (request_.httpShouldHandleCookies()) {
        const std::vector<std::string> cookies = head.fields("Set-Cookie");
        if (!cookies.empty()) HTTPCookieStorage::shared().setCookiesFromResponse(cookies, url);
    }
    std::shared_ptr<URLConnectionDelegate> delegate = delegate_;
    const std::optional<std::string> location = head.field("Location");
    if (isRedirect(head.status()) && location && !location->empty()) {
        URLRequest proposed = request_;
        proposed.setUrl(resolveUrl(url, *location));
        const bool toGet = head.status() == 303 || ((head.status() == 301 || head.status() == 302) &&
                                                    request_.httpMethod() == "POST");
        if (toGet) {
            if (proposed.httpMethod() != "HEAD") proposed.setHttpMethod("GET");
            proposed.setHttpBody({});
            proposed.removeValue("Content-Type");
            proposed.removeValue("Content-Length");
        }
        hold.unlock();
        std::optional<URLRequest> next = delegate->willSendRequest(*this, proposed, response);
        hold.lock();
        if (cancelled_ || stream_.get() != &stream) return;
        if (next) {
            // The redirect's body is not read: the next request replaces it.
            std::shared_ptr<hostcfnet::HttpReadStream> old = std::move(stream_);
            request_ = std::move(*next);
            // A credential never travels to another origin.
            std::string s1, h1, s2, h2;
            int32_t p1 = 0, p2 = 0;
            if (!urlOrigin(url, &s1, &h1, &p1) || !urlOrigin(request_.url(), &s2, &h2, &p2) || s1 != s2 ||
                h1 != h2 || p1 != p2) {
                credential_.reset();
                pinned_.reset();
            }
            if (!openStream()) {
                stream_.reset();
                hold.unlock();
                old->close();
                delegate->didFailWithError(
                    *this, {hostcfnet::kUrlErrorUnsupportedUrl, "the redirect cannot be followed"});
                return;
            }
            hold.unlock();
            old->close();
            return;
        }
    }
    const std::optional<std::string> authenticate = head.field("WWW-Authenticate");
    if (head.status() == 401 && authenticate) {
        const std::vector<WwwAuthenticateChallenge> challenges = parseWwwAuthenticate(*authenticate);
        URLProtectionSpace space;
        urlOrigin(url, &space.protocol, &space.host, &space.port);
        for (const WwwAuthenticateChallenge& c : challenges) {
            const bool basic = c.scheme.size() == 5 && (c.scheme[0] == 'B' || c.scheme[0] == 'b');
            if (space.realm.empty() || basic) {
                space.realm = c.parameter("realm");
                space.authenticationMethod = basic ? kAuthenticationMethodHTTPBasic
                                                   : (c.scheme == "Digest" ? kAuthenticationMethodHTTPDigest
                                                                           : kAuthenticationMethodDefault);
            }
            if (basic) break;
        }
        const std::string key =
            space.protocol + "://" + space.host + ":" + std::to_string(space.port) + "/" + space.realm;
        const int32_t failures = failures_[key]++;
        // The body waits for the answer.
        stream.setReceivePaused(true);
        pendingChallengeResponse_ = response;
        const uint64_t generation = generation_;
        std::weak_ptr<URLConnection> weak = weak_from_this();
        auto challenge = std::make_shared<URLAuthenticationChallenge>(
            space, failures, response,
            [weak, generation](URLAuthenticationChallenge::Answer answer, const URLCredential& credential) {
                if (auto self = weak.lock()) self->answerChallenge(generation, answer, credential);
            });
        hold.unlock();
        delegate->didReceiveAuthenticationChallenge(*this, challenge);
        return;
    }
    response_ = response;
    freshFor_ = request_.httpMethod() == "GET" ? URLCache::freshnessOf(response) : 0;
    caching_ = freshFor_ > 0;
    hold.unlock();
    delegate->didReceiveResponse(*this, response);
}

void URLConnection::answerChallenge(uint64_t generation, URLAuthenticationChallenge::Answer answer,
                                    const URLCredential& credential) {
    // The delegate may let go of the connection while it is called.
    const std::shared_ptr<URLConnection> self = shared_from_this();
    std::unique_lock<std::mutex> hold(lock_);
    if (cancelled_ || generation != generation_) return;
    std::shared_ptr<URLConnectionDelegate> delegate = delegate_;
    if (pendingTrustFailure_) {
        const URLError refusal = *pendingTrustFailure_;
        if (answer == URLAuthenticationChallenge::Answer::UseCredential && credential.trustedCertificate) {
            pinned_ = credential.trustedCertificate;
            if (openStream()) return;
            stream_.reset();
            delegate_.reset();
            cancelled_ = true;
            hold.unlock();
            delegate->didFailWithError(*this, {hostcfnet::kUrlErrorUnknown, "the request cannot be retried"});
            return;
        }
        pendingTrustFailure_.reset();
        delegate_.reset();
        cancelled_ = true;
        hold.unlock();
        if (answer == URLAuthenticationChallenge::Answer::Cancel)
            delegate->didFailWithError(
                *this, {hostcfnet::kUrlErrorUserCancelledAuthentication, "the authentication was cancelled"});
        else
            delegate->didFailWithError(*this, refusal);
        return;
    }
    if (!pendingChallengeResponse_ || !stream_) return;
    switch (answer) {
    case URLAuthenticationChallenge::Answer::UseCredential: {
        std::shared_ptr<hostcfnet::HttpReadStream> old = std::move(stream_);
        credential_ = credential;
        const bool opened = openStream();
        hold.unlock();
        old->close();
        if (!opened)
            delegate->didFailWithError(*this, {hostcfnet::kUrlErrorUnknown, "the request cannot be retried"});
        return;
    }
    case URLAuthenticationChallenge::Answer::Cancel: {
        std::shared_ptr<hostcfnet::HttpReadStream> old = std::move(stream_);
        delegate_.reset();
        cancelled_ = true;
        hold.unlock();
        old->close();
        delegate->didFailWithError(
            *this, {hostcfnet::kUrlErrorUserCancelledAuthentication, "the authentication was cancelled"});
        return;
    }
    case URLAuthenticationChallenge::Answer::ContinueWithoutCredential: {
        response_ = *pendingChallengeResponse_;
        pendingChallengeResponse_.reset();
        std::shared_ptr<hostcfnet::HttpReadStream> stream = stream_;
        const bool paused = paused_;
        hold.unlock();
        delegate->didReceiveResponse(*this, response_);
        stream->setReceivePaused(paused);
        return;
    }
    }
}

void URLConnection::httpStreamHasBytes(hostcfnet::HttpReadStream& stream, std::vector<uint8_t>&& block) {
    // The delegate may let go of the connection while it is called.
    const std::shared_ptr<URLConnection> self = shared_from_this();
    std::unique_lock<std::mutex> hold(lock_);
    if (cancelled_ || stream_.get() != &stream || pendingChallengeResponse_) return;
    if (caching_) {
        if (cacheBody_.size() + block.size() > size_t(URLCache::shared().memoryCapacity() / 20)) {
            caching_ = false;
            cacheBody_.clear();
            cacheBody_.shrink_to_fit();
        } else {
            cacheBody_.insert(cacheBody_.end(), block.begin(), block.end());
        }
    }
    std::shared_ptr<URLConnectionDelegate> delegate = delegate_;
    hold.unlock();
    delegate->didReceiveData(*this, std::move(block));
}

void URLConnection::httpStreamEnded(hostcfnet::HttpReadStream& stream) {
    // The delegate may let go of the connection while it is called.
    const std::shared_ptr<URLConnection> self = shared_from_this();
    std::unique_lock<std::mutex> hold(lock_);
    if (cancelled_ || stream_.get() != &stream) return;
    std::shared_ptr<URLConnectionDelegate> delegate = std::move(delegate_);
    stream_.reset();
    cancelled_ = true;
    const bool cache = caching_;
    CachedURLResponse proposed{response_, std::move(cacheBody_), 0, freshFor_};
    const std::string url = request_.url();
    hold.unlock();
    if (cache)
        if (std::optional<CachedURLResponse> kept = delegate->willCacheResponse(*this, proposed))
            URLCache::shared().storeCachedResponse(url, std::move(*kept));
    delegate->didFinishLoading(*this);
}

void URLConnection::httpStreamFailed(hostcfnet::HttpReadStream& stream, int32_t code,
                                     const std::string& text) {
    // The delegate may let go of the connection while it is called.
    const std::shared_ptr<URLConnection> self = shared_from_this();
    std::unique_lock<std::mutex> hold(lock_);
    if (cancelled_ || stream_.get() != &stream) return;
    std::string scheme, host;
    int32_t port = 0;
    if (isCertificateError(code) && urlOrigin(request_.url(), &scheme, &host, &port) && scheme == "https") {
        std::vector<std::vector<uint8_t>> chain = stream.peerCertificates();
        if (!chain.empty()) {
            URLProtectionSpace space;
            space.protocol = scheme;
            space.host = host;
            space.port = port;
            space.authenticationMethod = kAuthenticationMethodServerTrust;
            space.serverTrust =
                std::make_shared<hostsec::SecTrust>(std::move(chain), host, hostcfnet::trustAnchorsFile());
            std::shared_ptr<URLConnectionDelegate> delegate = delegate_;
            hold.unlock();
            const bool answers = delegate->canAuthenticateAgainstProtectionSpace(*this, space);
            hold.lock();
            if (cancelled_ || stream_.get() != &stream) return;
            if (answers) {
                const std::string key = "https://" + host + ":" + std::to_string(port) + "/ server trust";
                const int32_t failures = failures_[key]++;
                stream_.reset();
                pendingTrustFailure_ = URLError{code, text};
                const uint64_t generation = generation_;
                std::weak_ptr<URLConnection> weak = weak_from_this();
                auto challenge = std::make_shared<URLAuthenticationChallenge>(
                    space, failures, HTTPURLResponse(),
                    [weak, generation](URLAuthenticationChallenge::Answer answer,
                                       const URLCredential& credential) {
                        if (auto self = weak.lock()) self->answerChallenge(generation, answer, credential);
                    });
                hold.unlock();
                delegate->didReceiveAuthenticationChallenge(*this, challenge);
                return;
            }
        }
    }
    std::shared_ptr<URLConnectionDelegate> delegate = std::move(delegate_);
    stream_.reset();
    cancelled_ = true;
    hold.unlock();
    delegate->didFailWithError(*this, {code, text});
}

} // namespace hostfoundation
