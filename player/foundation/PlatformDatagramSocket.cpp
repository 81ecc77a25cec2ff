#include "player/foundation/PlatformDatagramSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "player/foundation/SocketAddress.h"

namespace player {

bool numericAddressText(const void* address, std::string* text, int* port, int* family) {
    const auto* raw = static_cast<const sockaddr*>(address);
    char buffer[INET6_ADDRSTRLEN] = {};
    int p = 0;
    bool known = true;
    if (raw->sa_family == AF_INET) {
        const auto* in = static_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer);
        p = ntohs(in->sin_port);
    } else if (raw->sa_family == AF_INET6) {
        const auto* in6 = static_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, buffer, sizeof buffer);
        p = ntohs(in6->sin6_port);
    } else {
        known = false;
    }
    if (text) *text = buffer;
    if (port) *port = p;
    if (family) *family = known ? raw->sa_family : 0;
    return known;
}

namespace {

bool queryAddress(int fd, bool peer, std::string* text, int* port, int* family) {
    if (text) text->clear();
    if (port) *port = 0;
    if (family) *family = 0;
    if (fd == -1) return false;
    sockaddr_in6 address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(fd, raw, &length) : getsockname(fd, raw, &length)) != 0) return false;
    return numericAddressText(&address, text, port, family);
}

} // namespace

PlatformDatagramSocket::~PlatformDatagramSocket() {
    stopReceiving();
    PlatformDatagramSocket::close();
}

bool PlatformDatagramSocket::bind(const addrinfo* list) {
    if (isOpen()) return false;
    const bool v6Only = list && list->ai_family == AF_INET6;
    for (const addrinfo* at = list; at; at = at->ai_next) {
        if (at->ai_family != AF_INET && at->ai_family != AF_INET6) continue;
        const int fd = ::socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (fd == -1) continue;
        if (v6Only) {
            const int on = 1;
            if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
                ::close(fd);
                continue;
            }
        }
        const int flags = fcntl(fd, F_GETFL, 0);
        if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
            ::bind(fd, at->ai_addr, at->ai_addrlen) != 0) {
            ::close(fd);
            continue;
        }
        fd_.store(fd, std::memory_order_release);
        return true;
    }
    return false;
}

bool PlatformDatagramSocket::connect(const addrinfo* list) {
    std::lock_guard<std::mutex> hold(fdLock_);
    const int fd = this->fd();
    if (fd == -1 || !list) return false;
    for (const addrinfo* at = list; at; at = at->ai_next)
        if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0) return true;
    return false;
}

bool PlatformDatagramSocket::receive(void* buffer, int* size, std::string* sourceAddress, int* sourcePort,
                                     std::string* localText, int* localPortOut, int timeoutMs) {
    const int capacity = size ? *size : 0;
    auto nothing = [&] {
        if (size) *size = 0;
        if (sourceAddress) sourceAddress->clear();
        if (localText) localText->clear();
        if (sourcePort) *sourcePort = 0;
        if (localPortOut) *localPortOut = 0;
        return false;
    };
    const int fd = this->fd();
    if (fd == -1 || fd >= FD_SETSIZE) return nothing();
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval wait{0, suseconds_t(timeoutMs > 0 ? timeoutMs : 0) * 1000};
    if (select(fd + 1, &readable, nullptr, nullptr, &wait) <= 0) return nothing();
    // The read runs on the descriptor waited for, under its lock: a connect
    // or close from another thread comes before or after it, and a
    // descriptor closed during the wait (its number perhaps reused) is not
    // read.
    std::lock_guard<std::mutex> hold(fdLock_);
    if (this->fd() != fd) return nothing();
    sockaddr_in6 sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t n = recvfrom(fd, buffer, size_t(capacity > 0 ? capacity : 0), 0,
                               reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (n < 0) return nothing();
    if (size) *size = int(n);
    queryAddress(fd, false, localText, localPortOut, nullptr);
    numericAddressText(&sender, sourceAddress, sourcePort, nullptr);
    return true;
}

bool PlatformDatagramSocket::close() {
    std::lock_guard<std::mutex> hold(fdLock_);
    const int fd = fd_.exchange(-1, std::memory_order_acq_rel);
    if (fd == -1) return false;
    return ::close(fd) == 0;
}

DatagramSocket::SendResult PlatformDatagramSocket::send(const void* data, int length, const addrinfo* list) {
    const int fd = this->fd();
    if (fd == -1 || length < 0) return kSendFailed;
    int lastError = 0;
    if (list) {
        for (const addrinfo* at = list; at; at = at->ai_next) {
            if (::sendto(fd, data, size_t(length), kSendNoSignal, at->ai_addr, at->ai_addrlen) >= 0)
                return kSent;
            lastError = errno;
            if (lastError == EMSGSIZE) break;
        }
    } else {
        if (::send(fd, data, size_t(length), kSendNoSignal) >= 0) return kSent;
        lastError = errno;
    }
    return lastError == EMSGSIZE ? kMessageTooLarge : kSendFailed;
}

bool PlatformDatagramSocket::remoteAddress(std::string* text, int* family) {
    return queryAddress(fd(), true, text, nullptr, family);
}

int PlatformDatagramSocket::remotePort() {
    int port = 0;
    queryAddress(fd(), true, nullptr, &port, nullptr);
    return port;
}

bool PlatformDatagramSocket::localAddress(std::string* text, int* family) {
    return queryAddress(fd(), false, text, nullptr, family);
}

int PlatformDatagramSocket::localPort() {
    int port = 0;
    queryAddress(fd(), false, nullptr, &port, nullptr);
    return port;
}

} // namespace player
