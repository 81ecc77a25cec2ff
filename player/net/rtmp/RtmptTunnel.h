// The RTMP byte stream of one connection carried over HTTP POST requests
// (HTTPS for a secure tunnel): an address probe and an open that gives the
// session id, then data, poll and close requests numbered in sequence,
// whose replies each begin with a byte that sets the poll interval and go
// on with RTMP bytes. The connect thread opens it, the send thread posts
// and polls through it, the receive thread reads the replies, and a stop
// aborts it from any thread.
//
// Every wait of the tunnel (for room in the pipeline, for the request gate,
// for a reply) ends on the abort flag or on the stopped transport, so no
// thread polls forever once the other side of the connection has gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class CFHttpClient;
class NetConnectionIO;

// The text line of a probe or an open reply, a byte at a time: done at
// '\n', failed past `limit` characters without one (or, for an open, on an
// empty line).
class TunnelLineReader {
public:
    enum State { kMore, kDone, kFailed };
    TunnelLineReader(size_t limit, bool mustHaveText) : limit_(limit), mustHaveText_(mustHaveText) {}
    State feed(uint8_t c);
    State state() const { return state_; }
    const std::string& line() const { return line_; }

private:
    size_t limit_;
    bool mustHaveText_;
    State state_ = kMore;
    std::string line_;
};

// The most requests whose replies may wait unread, whatever a server asks.
constexpr int32_t kMaxPipelinedRequests = 8;
// The pipelining limit an open reply's header text gives: the decimal
// value of "X-RTMPT-Max-Pipelined-Requests" (found without case, up to the
// next CR or LF) when it is 1 or more, at most kMaxPipelinedRequests;
// otherwise `current`.
int32_t pipeliningLimitFrom(const std::string& headerText, int32_t current);
// The first byte of a data, poll or close reply: false when bit 0 is
// clear; otherwise the poll interval it gives, (byte >> 1) x 32 ms.
bool readPollByte(uint8_t first, int32_t* intervalMs);

// A request whose reply is still to be read.
struct TunnelResponse {
    std::unique_ptr<CFHttpClient> client;
    TunnelResponse* next = nullptr;
    bool firstBytePending = true;
    explicit TunnelResponse(std::unique_ptr<CFHttpClient> c);
    ~TunnelResponse();
};

// The issued requests, oldest first, each call under the queue's lock.
class TunnelResponseQueue {
public:
    ~TunnelResponseQueue();
    void push(TunnelResponse* response);
    // The oldest (the caller owns it), or null.
    TunnelResponse* pop();
    void clear();
    int32_t count();

private:
    PlatformCriticalSection lock_;
    TunnelResponse* head_ = nullptr;
    TunnelResponse* tail_ = nullptr;
    int32_t count_ = 0;
};

// One request issued at a time: waits in 20 ms steps, the lock released
// between looks, until the flag is clear, then sets it; clears it when
// gone. The wait gives up when `cancelled` says so (acquired() is then
// false).
class TunnelRequestGate {
public:
    using Cancelled = bool (*)(void* user);
    TunnelRequestGate(PlatformCriticalSection& lock, bool& flag, Cancelled cancelled, void* user);
    ~TunnelRequestGate();
    TunnelRequestGate(const TunnelRequestGate&) = delete;
    TunnelRequestGate& operator=(const TunnelRequestGate&) = delete;
    bool acquired() const { return acquired_; }

private:
    PlatformCriticalSection& lock_;
    bool& flag_;
    bool acquired_ = false;
};

class RtmptTunnel {
public:
    static constexpr int32_t kPollStepMs = 20;
    static constexpr size_t kMaxSessionId = 31;
    static constexpr size_t kMaxProbeLine = 39;
    static constexpr const char* kDefaultContentType = "application/x-vcs";

    explicit RtmptTunnel(NetConnectionIO* owner);
    ~RtmptTunnel();
    RtmptTunnel(const RtmptTunnel&) = delete;
    RtmptTunnel& operator=(const RtmptTunnel&) = delete;

    // 1 when a session exists.
    int32_t open(const std::string& host, int32_t port, bool secure);
    // length, or -1.
    int32_t request(const char* command, const uint8_t* data, int32_t length);
    // 0 when no poll was needed, else the poll's result.
    int32_t sendIdle();
    // > 0 bytes read; 0 without a session; -1 on failure or abort.
    int32_t read(uint8_t* buffer, int32_t n);
    void close();
    void setContentType(const std::string& type);
    // The abort of a stopping transport: the next read fails, and waits end.
    void abort();

    bool hasSession();
    std::string sessionId();
    std::string host();
    int32_t port() const { return port_; }
    bool secure() const { return secure_; }
    int32_t pipeliningLimit() const { return pipeliningLimit_.load(); }
    int32_t pollInterval() const { return pollInterval_.load(); }
    int32_t sequence() const { return sequence_.load(); }
    // Issued requests whose replies are not read to their end (the one
    // being read included).
    int32_t unreadReplies();

private:
    static bool gateCancelled(void* self);
    bool aborting();
    bool ownerStopped();
    int32_t clockMs();
    std::unique_ptr<CFHttpClient> makeClient();
    // The reply line of a probe or an open, read a byte at a time.
    bool readLine(CFHttpClient& client, TunnelLineReader& reader, int32_t pauseMs);
    bool openWith(const std::string& host, int32_t port, bool secure);
    void setSession(const std::string& id);

    NetConnectionIO* owner_;
    PlatformCriticalSection requestLock_;
    bool requestBusy_ = false;
    PlatformCriticalSection stateLock_;
    std::string host_;
    std::string sessionId_;
    std::string contentType_ = kDefaultContentType;
    int32_t port_ = 0;
    bool secure_ = false;
    std::atomic<int32_t> sequence_{0};
    std::atomic<bool> abort_{false};
    TunnelResponseQueue queue_;
    TunnelResponse* current_ = nullptr;
    PlatformCriticalSection currentLock_;
    std::atomic<int32_t> pollInterval_{0};
    std::atomic<int32_t> lastReply_{0};
    PlatformCriticalSection openLock_;
    CFHttpClient* openClient_ = nullptr;
    CFHttpClient* requestClient_ = nullptr;
    std::atomic<int32_t> pipeliningLimit_{1};
};

} // namespace player
