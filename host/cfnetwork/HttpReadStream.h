// A read stream of one HTTP exchange: the request message goes out when the
// stream opens, the response's head becomes the response-header property,
// and the body is read in reads of at most 256 KB: the socket's reads are
// gathered for the client into blocks of up to 64 KB (handed on when full,
// after 2 ms, or at the end), not one by one. A block never outgrows the
// gathering size unless one read did, so a client that limits what it
// holds still gets what came before its limit. Every transfer of the
// process runs on one transfer thread over libcurl's multi interface; the
// stream's client hears of the head, each block, the end and a failure on
// that thread. libcurl follows no redirect and answers no challenge: a 3xx
// or a 401 is a response like any other. Secure streams are TLS 1.2 or
// newer with the peer's chain and host name verified against the system's
// store or the authority of setTrustAnchorsFile; a failure is an error,
// never a plain or unchecked connection. A stream may also be given one
// certificate the user accepted for its host and port: a peer whose leaf
// certificate has exactly that SHA-256 passes whatever its chain or name
// (the exchange then uses a connection of its own, never shared, never
// resumed). The chain a secure peer sent is kept, so a refused one can be
// shown to the user. Proxies come from a settings dictionary of
// copySystemProxySettings' form.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/cfnetwork/HttpMessage.h"
#include "host/foundation/PropertyValue.h"

namespace hostcfnet {

// The URL loading system's error codes the streams report.
enum UrlErrorCode : int32_t {
    kUrlErrorUnknown = -1,
    kUrlErrorCancelled = -999,
    kUrlErrorBadUrl = -1000,
    kUrlErrorTimedOut = -1001,
    kUrlErrorUnsupportedUrl = -1002,
    kUrlErrorCannotFindHost = -1003,
    kUrlErrorCannotConnectToHost = -1004,
    kUrlErrorNetworkConnectionLost = -1005,
    kUrlErrorBadServerResponse = -1011,
    kUrlErrorUserCancelledAuthentication = -1012,
    kUrlErrorUserAuthenticationRequired = -1013,
    kUrlErrorSecureConnectionFailed = -1200,
    kUrlErrorServerCertificateHasBadDate = -1201,
    kUrlErrorServerCertificateUntrusted = -1202,
    kUrlErrorServerCertificateHasUnknownRoot = -1203,
    kUrlErrorServerCertificateNotYetValid = -1204,
};

class HttpReadStream;

// The body of a streamed request, read on the transfer thread as the
// connection asks for it, so a large body is never held whole.
class HttpBodyStream {
public:
    virtual ~HttpBodyStream() = default;
    // Up to `maximum` bytes into out: the count, 0 at the end, -1 when the
    // body cannot be read (the exchange then fails).
    virtual int64_t read(uint8_t* out, size_t maximum) = 0;
};

// What a stream tells its client, on the transfer thread.
class HttpReadStreamClient {
public:
    virtual ~HttpReadStreamClient() = default;
    virtual void httpStreamHasResponseHeader(HttpReadStream& stream, const HttpMessage& response) = 0;
    virtual void httpStreamHasBytes(HttpReadStream& stream, std::vector<uint8_t>&& block) = 0;
    virtual void httpStreamEnded(HttpReadStream& stream) = 0;
    virtual void httpStreamFailed(HttpReadStream& stream, int32_t code, const std::string& text) = 0;
};

class HttpReadStream : public std::enable_shared_from_this<HttpReadStream> {
public:
    static constexpr size_t kBlockBytes = 262144;
    static constexpr size_t kGatherBytes = 65536;

    // The request must be an absolute http: or https: URL.
    static std::shared_ptr<HttpReadStream> create(HttpMessage request);
    // A request whose body of `length` bytes comes from body instead of the
    // message (which should carry none).
    static std::shared_ptr<HttpReadStream>
    createForStreamedRequest(HttpMessage request, std::shared_ptr<HttpBodyStream> body, int64_t length);
    ~HttpReadStream();
    HttpReadStream(const HttpReadStream&) = delete;
    HttpReadStream& operator=(const HttpReadStream&) = delete;

    // The proxy property: a settings dictionary (null: no proxy).
    void setProxySettings(std::shared_ptr<const hostfoundation::PropertyValue> settings) {
        proxy_ = std::move(settings);
    }
    // Seconds without progress after which the stream fails (0: never).
    void setTimeout(double seconds) { timeout_ = seconds; }
    // Before open: the SHA-256 of the one certificate accepted besides the
    // trusted ones.
    using CertificateDigest = std::array<uint8_t, 32>;
    void setPinnedCertificate(const CertificateDigest& sha256) { pinned_ = sha256; }

    // Starts the exchange; false when the stream was opened before or its
    // URL cannot be used.
    bool open(HttpReadStreamClient* client);
    // Any thread. Once it returns, the client hears nothing more (on the
    // transfer thread, from within a client call, nothing after that call).
    void close();
    // Any thread: holds the body back (the peer is read no further) or lets
    // it go on.
    void setReceivePaused(bool paused);

    const HttpMessage& request() const { return request_; }
    // The response's head once it came.
    std::optional<HttpMessage> responseHeader() const;
    // The certificates (DER, leaf first) of the last secure handshake.
    std::vector<std::vector<uint8_t>> peerCertificates() const;
    // Body bytes sent so far.
    int64_t bytesWritten() const { return bytesWritten_.load(); }

private:
    friend class HttpTransferEngine;
    explicit HttpReadStream(HttpMessage request) : request_(std::move(request)) {}

    HttpMessage request_;
    // Set by open from one reading of the request's URL: what libcurl
    // connects to, and the name the peer's certificate must carry.
    std::string connectUrl_;
    std::string verifyHost_;
    std::shared_ptr<HttpBodyStream> bodyStream_;
    int64_t bodyLength_ = 0;
    std::shared_ptr<const hostfoundation::PropertyValue> proxy_;
    double timeout_ = 0;
    std::optional<CertificateDigest> pinned_;
    // Held while the client is called, and by close.
    std::recursive_mutex clientLock_;
    HttpReadStreamClient* client_ = nullptr;
    bool opened_ = false;
    std::atomic<bool> closed_{false};
    std::atomic<bool> pauseWanted_{false};
    mutable std::mutex headLock_;
    std::optional<HttpMessage> head_;
    std::vector<std::vector<uint8_t>> peerChain_;
    std::atomic<int64_t> bytesWritten_{0};
    std::atomic<int64_t> bytesRead_{0};
    // The transfer thread's own state.
    void* easy_ = nullptr;
    void* headerList_ = nullptr;
    bool pauseApplied_ = false;
    bool reported_ = false;
    // Body bytes read, not yet handed to the client, and since when.
    std::vector<uint8_t> pendingBody_;
    std::chrono::steady_clock::time_point pendingSince_;
    // How the exchange ended (a CURLcode) and the peer check's result.
    int endCode_ = 0;
    long endVerify_ = 0;
    HttpResponseHeadReader reader_;
    bool malformed_ = false;
    char errorBuffer_[256] = {};
};

// The curl proxy text for a URL from a settings dictionary ("" for none):
// the HTTP entries for http:, the HTTPS ones for https:, none for a host of
// the exception list.
std::string proxyForUrl(const hostfoundation::PropertyValue* settings, const std::string& url);

} // namespace hostcfnet
