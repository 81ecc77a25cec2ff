// One HTTP exchange over the network stand-in's HTTP read streams, in two
// styles. Synchronous (a client made with an owner thread, for the
// tunnel's workers): post sends a POST and waits until its stream is open,
// read pulls the reply; ten seconds without a byte end a reply. Asynchronous
// (the upload driver): setTarget, buildRequest with a header text, the body
// appended, then start schedules the stream's events on the calling
// thread's run loop, where onStreamEvent collects the status, the response
// headers and the response body that the driver polls. Both pass the
// system's proxy settings to their stream.
//
// The body of an asynchronous request is never held whole: bytes appended
// are kept as they are (an upload's head and tail), and a body source (an
// upload's file) is read on the transfer thread as the connection takes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cfnetwork/HttpMessage.h"
#include "host/cfnetwork/HttpReadStream.h"

namespace hostfoundation {
class RunLoop;
}

namespace player {

class CorePlayer;
class WaitEvent;

// Bytes of a request body produced while the request is sent, in order.
class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;
    // Up to maximum bytes: the count, 0 when nothing more comes, -1 when
    // the source failed.
    virtual int64_t read(uint8_t* out, size_t maximum) = 0;
};

// Reads a request header text into the request: the first line (up to the
// first CR or LF) is the body's content type, set as Content-Type when not
// empty; CR and LF between lines are skipped; each later line holding a ':'
// is a header (the name before it, the value after it and one optional
// space), lines without one are skipped. False when a header's name or
// value is empty.
bool applyRequestHeaderText(std::string_view text, hostcfnet::HttpMessage& request);
// While the status is 100, a body chunk that begins with "HTTP/" carries the
// final status line: its characters at offsets 9 to 11 read as a decimal
// number. The status otherwise stays.
int32_t statusAfterInterimChunk(int32_t status, const uint8_t* chunk, size_t length);

class CFHttpClient {
public:
    static constexpr const char* kDefaultUserAgent =
        "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) CorvaneNimbra/3.9";
    static constexpr const char* kVersionHeader = "x-vantel-version";
    static constexpr const char* kVersionText = "11,9,900,169";
    // Silence that ends a synchronous read, and the wait between looks.
    static constexpr uint64_t kReadTimeoutMs = 10000;
    static constexpr int32_t kReadPollMs = 20;
    // The asynchronous body is read in pieces of this size.
    static constexpr size_t kBodyReadBytes = 1023;
    // Reply bytes held for the reader at most: past them the peer is read
    // no further until the reader took half.
    static constexpr size_t kMaxHeldReplyBytes = size_t(1) << 20;

    enum StreamEvent : int32_t { kOpenCompleted, kBytesAvailable, kErrorOccurred, kEndEncountered };

    // ownerThread: the thread of the synchronous user, or null for the
    // asynchronous style (recorded only: it decides whether there is a gate).
    CFHttpClient(CorePlayer* player, const void* ownerThread);
    ~CFHttpClient();
    CFHttpClient(const CFHttpClient&) = delete;
    CFHttpClient& operator=(const CFHttpClient&) = delete;

    // The URL of a target: the scheme by secure, host, ":", the port always
    // written, then the path.
    static std::string urlFor(const std::string& host, int32_t port, const std::string& path, bool secure);

    // ---- Synchronous
    // 1 when the request's stream is open; 0 when it failed or a close runs.
    int32_t post(const std::string& host, const std::string& path, int32_t port, const uint8_t* body,
                 size_t length, bool secure, const char* contentType);
    // The bytes read (at most n), or -1 when the reply is finished, failed
    // or silent for ten seconds.
    int32_t read(uint8_t* buffer, int32_t n);

    // ---- Asynchronous
    int32_t setTarget(const std::string& host, int32_t port, bool secure);
    // 1 when the request message was made for path on the target.
    int32_t buildRequest(const std::string& path, std::string_view headerText, uint64_t contentLength,
                         const std::string& method);
    int32_t makeRequest(const std::string& url, std::string_view headerText, uint64_t contentLength,
                        const std::string& method);
    // Copies n bytes to the end of the body; 0 when they would pass the
    // content length.
    int32_t appendBody(const uint8_t* bytes, size_t n);
    // The next `length` bytes of the body come from source, read while the
    // request is sent; 0 when they would pass the content length.
    int32_t appendBodySource(std::unique_ptr<HttpBodySource> source, uint64_t length);
    // 0 when the stream was scheduled and opened; 1 when it failed (the
    // client is then closed).
    int32_t start();
    // On the run loop of the thread that called start.
    void onStreamEvent(StreamEvent event);
    // The stream events that wait for this client's run loop, run now (on
    // that loop's thread: a poll that cannot wait for the loop's next pass).
    void runPendingStreamEvents();

    int32_t statusCode() const { return status_.load(); }
    // The request body bytes written so far.
    int64_t bytesWritten() const;
    void setCookiesEnabled(bool enabled) { cookiesEnabled_ = enabled; }
    // Nothing on this platform.
    void ignoreLocalFlag() {}
    // Ends the exchange; the client can be used again.
    void close();

    // The request message of the exchange (null before one was made).
    const hostcfnet::HttpMessage* requestMessage() const { return request_.get(); }
    // Body bytes the client holds in memory (what was appended as bytes).
    size_t bodyBytesHeld() const;
    // Reply bytes received and not yet read.
    size_t replyBytesHeld() const;

    std::string userAgent = kDefaultUserAgent;
    std::string responseHeaderText;
    std::string redirectLocation;
    std::string responseBody;

private:
    class StreamLink;
    class SegmentedBody;
    enum class StreamStatus { kNotOpen, kOpen, kAtEnd, kClosed, kError };

    void addCookies(const std::string& url);
    // From the stream's response head: the status code, the header text
    // and the redirect location.
    void takeResponseHeader();
    StreamStatus streamStatus() const;
    bool bytesAvailable() const;
    // Up to n buffered reply bytes (0 when none).
    size_t readBuffered(uint8_t* out, size_t n);
    void releaseStream();
    uint64_t nowMs() const;
    // read, and the one-byte read of a close (which runs while closing).
    int32_t readReply(uint8_t* buffer, int32_t n, bool forClose);

    CorePlayer* player_;
    std::unique_ptr<WaitEvent> gate_;
    std::atomic<int32_t> status_{0};
    std::unique_ptr<hostcfnet::HttpMessage> request_;
    std::shared_ptr<hostcfnet::HttpReadStream> stream_;
    std::shared_ptr<StreamLink> link_;
    std::shared_ptr<SegmentedBody> body_;
    uint64_t contentLength_ = 0;
    std::string host_;
    int32_t port_ = 0;
    bool secure_ = false;
    bool cookiesEnabled_ = true;
    std::atomic<bool> openedUnread_{false};
    std::atomic<bool> closing_{false};
};

} // namespace player
