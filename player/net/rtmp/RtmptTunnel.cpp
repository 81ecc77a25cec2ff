#include "player/net/rtmp/RtmptTunnel.h"

#include <sched.h>

#include <cctype>
#include <climits>

#include "bytes/AsciiCase.h"
#include "player/foundation/ThreadWaits.h"
#include "player/net/http/CFHttpClient.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/security/NetAddress.h"

namespace player {

namespace {

constexpr const char* kPipeliningHeader = "X-RTMPT-Max-Pipelined-Requests";
const uint8_t kZeroByte[1] = {0};

} // namespace

TunnelResponse::TunnelResponse(std::unique_ptr<CFHttpClient> c) : client(std::move(c)) {}
TunnelResponse::~TunnelResponse() = default;

TunnelResponseQueue::~TunnelResponseQueue() {
    clear();
}

void TunnelResponseQueue::push(TunnelResponse* response) {
    CriticalSectionGuard hold(lock_);
    response->next = nullptr;
    if (tail_)
        tail_->next = response;
    else
        head_ = response;
    tail_ = response;
    ++count_;
}

TunnelResponse* TunnelResponseQueue::pop() {
    CriticalSectionGuard hold(lock_);
    TunnelResponse* r = head_;
    if (!r) return nullptr;
    head_ = r->next;
    if (!head_) tail_ = nullptr;
    r->next = nullptr;
    --count_;
    return r;
}

void TunnelResponseQueue::clear() {
    TunnelResponse* list;
    {
        CriticalSectionGuard hold(lock_);
        list = head_;
        head_ = tail_ = nullptr;
        count_ = 0;
    }
    // Destroyed outside the lock: a client's close may wait for its reply.
    while (list) {
        TunnelResponse* next = list->next;
        delete list;
        list = next;
    }
}

int32_t TunnelResponseQueue::count() {
    CriticalSectionGuard hold(lock_);
    return count_;
}

TunnelRequestGate::TunnelRequestGate(PlatformCriticalSection& lock, bool& flag, Cancelled cancelled,
                                     void* user)
    : lock_(lock), flag_(flag) {
    for (;;) {
        {
            CriticalSectionGuard hold(lock_);
            if (!flag_) {
                flag_ = true;
                acquired_ = true;
                return;
            }
        }
        if (cancelled && cancelled(user)) return;
        sleepMs(RtmptTunnel::kPollStepMs);
    }
}

TunnelRequestGate::~TunnelRequestGate() {
    if (!acquired_) return;
    CriticalSectionGuard hold(lock_);
    flag_ = false;
}

RtmptTunnel::RtmptTunnel(NetConnectionIO* owner) : owner_(owner) {}

RtmptTunnel::~RtmptTunnel() {
    close();
    queue_.clear();
}

void RtmptTunnel::setContentType(const std::string& type) {
    CriticalSectionGuard hold(stateLock_);
    contentType_ = type;
}

bool RtmptTunnel::hasSession() {
    CriticalSectionGuard hold(stateLock_);
    return !sessionId_.empty();
}

std::string RtmptTunnel::sessionId() {
    CriticalSectionGuard hold(stateLock_);
    return sessionId_;
}

std::string RtmptTunnel::host() {
    CriticalSectionGuard hold(stateLock_);
    return host_;
}

void RtmptTunnel::setSession(const std::string& id) {
    CriticalSectionGuard hold(stateLock_);
    sessionId_ = id;
}

bool RtmptTunnel::aborting() {
    return abort_.load(std::memory_order_acquire);
}

bool RtmptTunnel::ownerStopped() {
    return owner_ && owner_->isStopped();
}

bool RtmptTunnel::gateCancelled(void* self) {
    auto* t = static_cast<RtmptTunnel*>(self);
    return t->aborting() || t->ownerStopped();
}

int32_t RtmptTunnel::clockMs() {
    return owner_ ? owner_->playerClockMs() : rtmpClockMs(nullptr);
}

std::unique_ptr<CFHttpClient> RtmptTunnel::makeClient() {
    CorePlayer* player = owner_ ? owner_->connectionPlayer() : nullptr;
    const void* gateOwner = owner_ ? static_cast<const void*>(&owner_->connectThread()) : this;
    return std::make_unique<CFHttpClient>(player, gateOwner);
}

void RtmptTunnel::abort() {
    abort_.store(true, std::memory_order_release);
    // A reply being read ends at once rather than after its silence.
    CriticalSectionGuard hold(currentLock_);
    if (current_ && current_->client) current_->client->close();
}

TunnelLineReader::State TunnelLineReader::feed(uint8_t c) {
    if (state_ != kMore) return state_;
    if (c == '\n') return state_ = (mustHaveText_ && line_.empty()) ? kFailed : kDone;
    if (line_.size() >= limit_) return state_ = kFailed;
    line_.push_back(char(c));
    return state_;
}

int32_t pipeliningLimitFrom(const std::string& text, int32_t current) {
    const std::string name = kPipeliningHeader;
    for (size_t at = 0; at + name.size() <= text.size(); ++at) {
        if (!bytes::asciiEqualIgnoringCase(std::string_view(text).substr(at, name.size()), name)) continue;
        size_t p = text.find(':', at + name.size());
        if (p == std::string::npos) return current;
        ++p;
        while (p < text.size() && text[p] == ' ') ++p;
        const size_t end = text.find_first_of("\r\n", p);
        if (end == std::string::npos || end == p) return current;
        int64_t value = 0;
        for (size_t k = p; k < end; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(text[k]))) return current;
            value = std::min<int64_t>(value * 10 + (text[k] - '0'), INT32_MAX);
        }
        // Each request the server lets wait holds a connection and its
        // reply: a server cannot ask for more than the tunnel allows.
        return value >= 1 ? int32_t(std::min<int64_t>(value, kMaxPipelinedRequests)) : current;
    }
    return current;
}

bool readPollByte(uint8_t first, int32_t* intervalMs) {
    if ((first & 1) == 0) return false;
    *intervalMs = int32_t(first >> 1) * 32;
    return true;
}

bool RtmptTunnel::readLine(CFHttpClient& client, TunnelLineReader& reader, int32_t pauseMs) {
    while (reader.state() == TunnelLineReader::kMore) {
        uint8_t c = 0;
        if (client.read(&c, 1) <= 0) return false;
        if (reader.feed(c) == TunnelLineReader::kMore && pauseMs > 0) sleepMs(uint32_t(pauseMs));
    }
    return reader.state() == TunnelLineReader::kDone;
}

bool RtmptTunnel::openWith(const std::string& host, int32_t port, bool secure) {
    std::unique_ptr<CFHttpClient> client = makeClient();
    {
        CriticalSectionGuard hold(openLock_);
        if (aborting()) return false;
        openClient_ = client.get();
    }
    std::string type;
    {
        CriticalSectionGuard hold(stateLock_);
        type = contentType_;
    }
    TunnelLineReader reader(kMaxSessionId, true);
    bool ok =
        client->post(host, "/open/1", port, kZeroByte, 1, secure, type.empty() ? nullptr : type.c_str()) == 1;
    // Only a server that took the open answers with a session.
    ok = ok && readLine(*client, reader, kPollStepMs) && client->statusCode() == 200;
    if (ok && ownerStopped()) ok = false;
    if (ok) pipeliningLimit_.store(pipeliningLimitFrom(client->responseHeaderText, pipeliningLimit_.load()));
    const std::string line = reader.line();
    {
        CriticalSectionGuard hold(openLock_);
        openClient_ = nullptr;
    }
    client.reset();
    if (!ok) return false;
    CriticalSectionGuard hold(stateLock_);
    host_ = host;
    port_ = port;
    secure_ = secure;
    sessionId_ = line;
    return true;
}

int32_t RtmptTunnel::open(const std::string& host, int32_t port, bool secure) {
    close();
    std::string target = host;
    if (!secure) {
        std::unique_ptr<CFHttpClient> probe = makeClient();
        {
            CriticalSectionGuard hold(openLock_);
            openClient_ = probe.get();
        }
        std::string type;
        {
            CriticalSectionGuard hold(stateLock_);
            type = contentType_;
        }
        TunnelLineReader reader(kMaxProbeLine, false);
        if (!aborting() &&
            probe->post(host, "/vcs/ident2", port, kZeroByte, 1, false,
                        type.empty() ? nullptr : type.c_str()) == 1 &&
            readLine(*probe, reader, 0) && probe->statusCode() == 200) {
            NetAddress address;
            if (address.parse(reader.line(), 0)) target = reader.line();
        }
        {
            CriticalSectionGuard hold(openLock_);
            openClient_ = nullptr;
        }
    }
    if (aborting()) return 0;
    bool ok = openWith(target, port, secure);
    if (!ok && target != host && !aborting() && !ownerStopped()) ok = openWith(host, port, secure);
    if (!ok) {
        setSession("");
        return 0;
    }
    return 1;
}

int32_t RtmptTunnel::request(const char* command, const uint8_t* data, int32_t length) {
    const bool closing = std::string(command) == "/close";
    // A close is sent once the transport has stopped; only the abort ends
    // its waits.
    auto cancelled = closing ? [](void* self) { return static_cast<RtmptTunnel*>(self)->aborting(); }
                             : &RtmptTunnel::gateCancelled;
    while (unreadReplies() > pipeliningLimit_.load()) {
        if (cancelled(this)) return -1;
        sleepMs(kPollStepMs);
    }
    TunnelRequestGate gate(requestLock_, requestBusy_, cancelled, this);
    if (!gate.acquired()) return -1;
    std::string path, type;
    {
        CriticalSectionGuard hold(stateLock_);
        if (sessionId_.empty()) return -1;
        path = std::string(command) + "/" + sessionId_ + "/" + std::to_string(sequence_.fetch_add(1));
        type = contentType_;
    }
    std::unique_ptr<CFHttpClient> client = makeClient();
    {
        CriticalSectionGuard hold(stateLock_);
        requestClient_ = client.get();
    }
    std::string target;
    int32_t port;
    bool secure;
    {
        CriticalSectionGuard hold(stateLock_);
        target = host_;
        port = port_;
        secure = secure_;
    }
    const bool accepted = client->post(target, path, port, data, size_t(length > 0 ? length : 0), secure,
                                       type.empty() ? nullptr : type.c_str()) == 1;
    {
        CriticalSectionGuard hold(stateLock_);
        requestClient_ = nullptr;
        if (closing) sessionId_.clear();
    }
    if (!accepted) return -1;
    queue_.push(new TunnelResponse(std::move(client)));
    return length;
}

int32_t RtmptTunnel::unreadReplies() {
    CriticalSectionGuard hold(currentLock_);
    return queue_.count() + (current_ ? 1 : 0);
}

int32_t RtmptTunnel::sendIdle() {
    if (queue_.count() > 0) return 0;
    return request("/idle", kZeroByte, 1);
}

int32_t RtmptTunnel::read(uint8_t* buffer, int32_t n) {
    for (;;) {
        if (!hasSession()) return 0;
        if (abort_.exchange(false, std::memory_order_acq_rel)) return -1;
        TunnelResponse* current;
        {
            CriticalSectionGuard hold(currentLock_);
            if (!current_) current_ = queue_.pop();
            current = current_;
        }
        if (!current) {
            if (clockMs() - lastReply_.load() >= pollInterval_.load() && owner_) owner_->requestIdle();
            sleepMs(kPollStepMs);
            continue;
        }
        if (current->firstBytePending) {
            current->firstBytePending = false;
            uint8_t first = 0;
            int32_t interval = 0;
            const int32_t got = current->client->read(&first, 1);
            const bool sound = got == 1 && readPollByte(first, &interval);
            if (got == 1) {
                pollInterval_.store(int32_t(first >> 1) * 32);
                lastReply_.store(clockMs());
            }
            if (!sound) {
                sched_yield();
                return -1;
            }
            sleepMs(kPollStepMs);
            continue;
        }
        const int32_t got = current->client->read(buffer, n);
        if (got > 0) {
            sched_yield();
            return got;
        }
        if (got < 0) {
            CriticalSectionGuard hold(currentLock_);
            delete current_;
            current_ = nullptr;
        }
        sleepMs(kPollStepMs);
    }
}

void RtmptTunnel::close() {
    if (hasSession()) {
        {
            CriticalSectionGuard hold(stateLock_);
            if (requestClient_) requestClient_->close();
        }
        queue_.clear();
        if (owner_) owner_->wake();
        request("/close", kZeroByte, 1);
    } else {
        CriticalSectionGuard hold(openLock_);
        if (openClient_) openClient_->close();
    }
    {
        CriticalSectionGuard hold(stateLock_);
        host_.clear();
        port_ = 0;
        secure_ = false;
        sessionId_.clear();
    }
    sequence_.store(0);
    queue_.clear();
    {
        CriticalSectionGuard hold(currentLock_);
        delete current_;
        current_ = nullptr;
    }
    pipeliningLimit_.store(1);
}

} // namespace player
