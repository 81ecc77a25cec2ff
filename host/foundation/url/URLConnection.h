// A URL connection: loads one request over an HTTP read stream and tells
// its delegate of each step, on the stand-in's transfer thread (or, for
// the answers of a challenge and responses from the cache, on the thread
// that gave them). Redirects are the connection's own: a 3xx with a
// Location offers the delegate the next request (a POST becomes a GET for
// 301, 302 and 303), which it may change or refuse (the 3xx is then the
// response). A 401 with a WWW-Authenticate field becomes a challenge; a
// credential retries the request with it, a cancel ends the load with
// error -1012, going on without one delivers the 401. A secure peer whose
// chain is refused becomes a server-trust challenge when the delegate can
// authenticate against that space: a credential for the trust retries the
// request accepting that one certificate, a cancel ends the load with
// -1012, going on without one delivers the refusal. Cookies go through
// the in-memory cookie store when the request handles them; GET responses
// a delegate lets be cached come back from the memory cache while fresh,
// unless the request ignores local cache data. The proxy is the system's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/cfnetwork/HttpReadStream.h"
#include "host/foundation/url/URLAuthentication.h"
#include "host/foundation/url/URLRequest.h"
#include "host/foundation/url/URLResponse.h"

namespace hostfoundation {

class URLConnection;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // A redirect: the proposed next request; none refuses it.
    virtual std::optional<URLRequest> willSendRequest(URLConnection& connection, const URLRequest& proposed,
                                                      const HTTPURLResponse& redirectResponse) {
        (void)connection;
        (void)redirectResponse;
        return proposed;
    }
    // Whether the delegate answers challenges of the space; asked for
    // server-trust spaces only (a 401's challenge always comes).
    virtual bool canAuthenticateAgainstProtectionSpace(URLConnection& connection,
                                                       const URLProtectionSpace& space) {
        (void)connection;
        (void)space;
        return false;
    }
    virtual void
    didReceiveAuthenticationChallenge(URLConnection& connection,
                                      const std::shared_ptr<URLAuthenticationChallenge>& challenge) {
        (void)connection;
        challenge->continueWithoutCredential();
    }
    virtual void didReceiveResponse(URLConnection& connection, const HTTPURLResponse& response) = 0;
    virtual void didReceiveData(URLConnection& connection, std::vector<uint8_t>&& data) = 0;
    // The response about to be cached; none keeps it out of the cache.
    virtual std::optional<CachedURLResponse> willCacheResponse(URLConnection& connection,
                                                               const CachedURLResponse& proposed) {
        (void)connection;
        return proposed;
    }
    virtual void didFinishLoading(URLConnection& connection) = 0;
    virtual void didFailWithError(URLConnection& connection, const URLError& error) = 0;
};

class URLConnection : public std::enable_shared_from_this<URLConnection>,
                      private hostcfnet::HttpReadStreamClient {
public:
    // The connection keeps its delegate until it ends or is cancelled.
    static std::shared_ptr<URLConnection> create(const URLRequest& request,
                                                 std::shared_ptr<URLConnectionDelegate> delegate);
    ~URLConnection() override;

    // False when the request's URL cannot be loaded (not http: or https:).
    bool start();
    // Any thread; the delegate hears nothing once it returns (a call under
    // way on another thread may still end).
    void cancel();
    // Any thread: holds the body back or lets it go on.
    void setReceivePaused(bool paused);
    URLRequest currentRequest();

private:
    URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate)
        : request_(request), delegate_(std::move(delegate)) {}

    void httpStreamHasResponseHeader(hostcfnet::HttpReadStream& stream,
                                     const hostcfnet::HttpMessage& head) override;
    void httpStreamHasBytes(hostcfnet::HttpReadStream& stream, std::vector<uint8_t>&& block) override;
    void httpStreamEnded(hostcfnet::HttpReadStream& stream) override;
    void httpStreamFailed(hostcfnet::HttpReadStream& stream, int32_t code, const std::string& text) override;

    // Opens a stream for the current request (lock held); false when it
    // cannot.
    bool openStream();
    void answerChallenge(uint64_t generation, URLAuthenticationChallenge::Answer answer,
                         const URLCredential& credential);
    std::shared_ptr<URLConnectionDelegate> liveDelegate();
    void deliverCached(CachedURLResponse cached);

    std::mutex lock_;
    URLRequest request_;
    std::shared_ptr<URLConnectionDelegate> delegate_;
    std::shared_ptr<hostcfnet::HttpReadStream> stream_;
    bool cancelled_ = false;
    bool paused_ = false;
    // Bumped for each stream, so that answers to an old challenge count
    // for nothing.
    uint64_t generation_ = 0;
    HTTPURLResponse response_;
    std::optional<HTTPURLResponse> pendingChallengeResponse_;
    // A refused secure peer whose trust challenge waits for its answer, and
    // the certificate accepted for the request's origin.
    std::optional<URLError> pendingTrustFailure_;
    std::optional<hostsec::CertificateFingerprint> pinned_;
    // The credential the current request carries, and the failures counted
    // per protection space.
    std::optional<URLCredential> credential_;
    std::map<std::string, int32_t> failures_;
    // The body kept for the cache (cacheable responses only).
    bool caching_ = false;
    double freshFor_ = 0;
    std::vector<uint8_t> cacheBody_;
};

} // namespace hostfoundation
