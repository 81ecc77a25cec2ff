#include "player/net/policy/SecurePolicySocketLoader.h"

#include <cstdlib>

#include "host/cfnetwork/StreamPair.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/PlayerClock.h"

namespace player {

using hostcfnet::StreamStatus;

SecurePlayerSocket::SecurePlayerSocket(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host)
    : PlayerSocketBase(manager, player, host, kClosed) {}

SecurePlayerSocket::~SecurePlayerSocket() {
    // The thread may be blocked in name resolution, which nothing wakes.
    if (thread_.stop(2000) == 0) thread_.cancel();
    read_.reset();
    write_.reset();
}

int SecurePlayerSocket::connect(const char* host, int port) {
    if (state() != kClosed || closed_ || !host) return 0;
    host_ = host;
    // An IPv6 literal may come in brackets; the stream wants it bare.
    if (host_.size() >= 2 && host_.front() == '[' && host_.back() == ']')
        host_ = host_.substr(1, host_.size() - 2);
    port_ = port;
    setState(byAddress_ ? kConnectingByAddress : kConnectingByHost);
    return startConnectThread();
}

int SecurePlayerSocket::connectAddress(const SocketAddress& address, const char* host, int port) {
    if (state() != kClosed || closed_) return 0;
    address_ = address;
    byAddress_ = true;
    return connect(host, port);
}

int SecurePlayerSocket::startConnectThread() {
    connectStart_ = getTimerMs();
    setDone(false);
    if (!thread_.start(&SecurePlayerSocket::connectThreadMain, this, TSafeThread::kModeNormal, nullptr,
                       nullptr)) {
        stage_.store(kFailedToOpen);
        setDone(true);
    }
    return 1;
}

int32_t SecurePlayerSocket::connectThreadMain(void* self) {
    auto* socket = static_cast<SecurePlayerSocket*>(self);
    socket->openBody();
    socket->setDone(true);
    return 0;
}

void SecurePlayerSocket::openBody() {
    if (!byAddress_) {
        // The peer's address, for the caller's records; the stream resolves
        // the name again when it connects.
        addrinfo* list = nullptr;
        if (resolveHostPort(host_.c_str(), port_, 0, &list, true) != 0 || !list) {
            if (list) freeaddrinfo(list);
            stage_.store(kFailedToOpen);
            return;
        }
        address_.setRaw(list->ai_addr, int(list->ai_addrlen));
        freeaddrinfo(list);
    }
    std::unique_ptr<hostcfnet::ReadStream> read;
    std::unique_ptr<hostcfnet::WriteStream> write;
    if (!hostcfnet::createStreamPairWithSocketToHost(host_, uint32_t(port_), &read, &write) ||
        !read->setSecurityLevel(hostcfnet::SecurityLevel::NegotiatedSSL) ||
        !write->setSecurityLevel(hostcfnet::SecurityLevel::NegotiatedSSL) || !read->open() ||
        !write->open()) {
        stage_.store(kFailedToOpen);
        return;
    }
    read_ = std::move(read);
    write_ = std::move(write);
    stage_.store(kOpened, std::memory_order_release);
}

void SecurePlayerSocket::poll() {
    if (state() == kClosed) return;
    const int32_t stage = stage_.load(std::memory_order_acquire);
    if (stage == kFailedToOpen) {
        setState(kClosed);
        return;
    }
    if (state() == kConnectingByHost || state() == kConnectingByAddress) {
        const StreamStatus status = stage == kOpened ? read_->status() : StreamStatus::Opening;
        if (status == StreamStatus::Opening) {
            if (getTimerMs() - connectStart_ > PlayerSocket::kConnectLimitMs) setState(kClosed);
            return;
        }
        if (status != StreamStatus::Open && status != StreamStatus::AtEnd) {
            // Refused, unreachable, or a peer whose certificate the trust
            // anchors do not vouch for.
            setState(kClosed);
            return;
        }
        setState(kConnected);
        if (state() != kConnected) return;
    }
    flushSendQueue();
    if (state() == kConnected) readAvailable();
}

void SecurePlayerSocket::readAvailable() {
    const int size = host() && host()->rootContentVersion() < contentversion::kLargeSocketReads
                         ? PlayerSocket::kSmallReadBytes
                         : PlayerSocket::kLargeReadBytes;
    if (bufferSize_ != size) {
        buffer_ = std::make_unique<char[]>(size_t(size));
        bufferSize_ = size;
    }
    // What has arrived is handed on now (unless the reader holds enough);
    // bytes TLS holds back without a readable socket come on a later poll.
    while (state() == kConnected && !readPaused() && read_->hasBytesAvailable()) {
        const long n = read_->read(buffer_.get(), size);
        // 0 is the end of the stream, -1 no complete record yet or an
        // error: the status below tells which.
        if (n <= 0) break;
        onData(0, buffer_.get(), int(n));
    }
    if (state() != kConnected || readPaused()) return;
    const StreamStatus status = read_->status();
    if (status == StreamStatus::Error) onData(1, nullptr, 0);
    if (state() == kConnected &&
        (status == StreamStatus::AtEnd || status == StreamStatus::Closed || status == StreamStatus::Error))
        setState(kClosed);
}

hostcfnet::TrustFailure SecurePlayerSocket::trustFailure() const {
    if (stage_.load(std::memory_order_acquire) != kOpened) return hostcfnet::TrustFailure::None;
    return read_->trustFailure();
}

int SecurePlayerSocket::sendBytes(const void* data, int length) {
    if (stage_.load(std::memory_order_acquire) != kOpened || closed_) return -1;
    const long n = write_->write(data, length);
    return n < 0 ? -1 : int(n);
}

void SecurePlayerSocket::closeConnection() {
    closed_ = true;
    if (stage_.load(std::memory_order_acquire) != kOpened) return;
    read_->close();
    write_->close();
}

} // namespace player
