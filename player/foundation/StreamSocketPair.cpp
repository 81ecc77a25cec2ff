#include "player/foundation/StreamSocketPair.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "host/cfnetwork/StreamPair.h"

namespace player {

using hostcfnet::StreamStatus;

StreamSocketPair::StreamSocketPair() : closeSignal_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StreamSocketPair::~StreamSocketPair() {
    close();
    if (closeSignal_ != -1) ::close(closeSignal_);
}

bool StreamSocketPair::open(const char* host, int port) {
    CriticalSectionGuard hold(lock_);
    if (readStream_ || !host || port < 0) return false;
    std::unique_ptr<hostcfnet::ReadStream> read;
    std::unique_ptr<hostcfnet::WriteStream> write;
    if (!hostcfnet::createStreamPairWithSocketToHost(host, uint32_t(port), &read, &write)) return false;
    if (!read->open() || !write->open()) return false;
    readStream_ = std::move(read);
    writeStream_ = std::move(write);
    return true;
}

int StreamSocketPair::openSecure(const char* host, int port) {
    CriticalSectionGuard hold(lock_);
    if (!open(host, port)) return 0;
    if (!readStream_->setSecurityLevel(hostcfnet::SecurityLevel::NegotiatedSSL) ||
        !writeStream_->setSecurityLevel(hostcfnet::SecurityLevel::NegotiatedSSL)) {
        close();
        return 0;
    }
    return kSecureStarted;
}

int StreamSocketPair::read(void* buffer, int size) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
    CriticalSectionGuard hold(lock_);
    if (!readStream_) return -1;
    const uint64_t closes = closes_;
    // Waits one step without the lock, so that a close is not held up by a
    // connection that hangs, and ends the wait early; false when the pair
    // was closed meanwhile.
    auto pause = [&] {
        lock_.unlock();
        {
            std::unique_lock<std::mutex> wait(waitLock_);
            closed_.wait_for(wait, std::chrono::milliseconds(kPollMs));
        }
        lock_.lock();
        return closes_ == closes && readStream_;
    };
    while (readStream_->status() == StreamStatus::Opening) {
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        if (!pause()) return -1;
    }
    const StreamStatus status = readStream_->status();
    if (status == StreamStatus::Closed || status == StreamStatus::Error || status == StreamStatus::NotOpen)
        return -1;
    if (!readStream_->hasBytesAvailable()) {
        // The peer closed and everything it sent was read.
        if (status == StreamStatus::AtEnd) return -1;
        // Nothing yet: the wait ends as bytes come (the socket's own copy is
        // waited on, so that a close meanwhile leaves nothing half-used), or
        // after the step, which paces a caller polling in a loop.
        const int socket = readStream_->duplicateNativeHandle();
        if (socket == -1) {
            pause();
            return 0;
        }
        lock_.unlock();
        pollfd waits[2] = {{socket, POLLIN, 0}, {closeSignal_, POLLIN, 0}};
        ::poll(waits, closeSignal_ != -1 ? 2 : 1, kPollMs);
        ::close(socket);
        if (closeSignal_ != -1 && (waits[1].revents & POLLIN)) {
            uint64_t signalled;
            (void)!::read(closeSignal_, &signalled, sizeof signalled);
        }
        lock_.lock();
        return 0;
    }
    const long n = readStream_->read(buffer, size);
    return n < 0 ? (readStream_->status() == StreamStatus::Error ? -1 : 0) : int(n);
}

bool StreamSocketPair::waitUntilOpen() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
    CriticalSectionGuard hold(lock_);
    if (!readStream_) return false;
    const uint64_t closes = closes_;
    while (readStream_->status() == StreamStatus::Opening) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        lock_.unlock();
        {
            std::unique_lock<std::mutex> wait(waitLock_);
            closed_.wait_for(wait, std::chrono::milliseconds(kPollMs));
        }
        lock_.lock();
        if (closes_ != closes || !readStream_) return false;
    }
    const StreamStatus status = readStream_->status();
    return status != StreamStatus::Closed && status != StreamStatus::Error && status != StreamStatus::NotOpen;
}

int StreamSocketPair::write(const void* data, int length) {
    CriticalSectionGuard hold(lock_);
    if (!writeStream_) return -1;
    if (!writeStream_->canAcceptBytes()) {
        const StreamStatus status = writeStream_->status();
        return status == StreamStatus::Error || status == StreamStatus::Closed ? -1 : 0;
    }
    const long n = writeStream_->write(data, length);
    return n < 0 ? -1 : int(n);
}

bool StreamSocketPair::close() {
    {
        CriticalSectionGuard hold(lock_);
        if (readStream_ || writeStream_) {
            if (readStream_) readStream_->close();
            if (writeStream_) writeStream_->close();
            readStream_.reset();
            writeStream_.reset();
            ++closes_;
        }
    }
    { std::lock_guard<std::mutex> wake(waitLock_); }
    closed_.notify_all();
    if (closeSignal_ != -1) {
        const uint64_t one = 1;
        (void)!::write(closeSignal_, &one, sizeof one);
    }
    return true;
}

bool secureStreamSocketsAvailable() {
    return true;
}

int switchProxyTunnelToSecure() {
    return 0;
}

bool networkChangeInterfaces(void** first, void** second) {
    if (first) *first = nullptr;
    if (second) *second = nullptr;
    return false;
}

} // namespace player
