#include "player/foundation/PlatformTcpSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace player {

PlatformTcpSocket::PlatformTcpSocket() {
    pthread_mutex_init(&closeMutex_, nullptr);
}

PlatformTcpSocket::~PlatformTcpSocket() {
    PlatformTcpSocket::close();
    pthread_mutex_destroy(&closeMutex_);
}

void PlatformTcpSocket::recordLocal() {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(fd_.load(), reinterpret_cast<sockaddr*>(&storage), &length) == 0)
        local_.setRaw(&storage, int(length));
}

int PlatformTcpSocket::connect(const char* host, int port, bool keepDelayedSend) {
    close();
    addrinfo* list = nullptr;
    if (resolveHostPort(host, port, 0, &list, true) != 0) {
        if (list) freeaddrinfo(list);
        return 0;
    }
    int connected = 0;
    for (addrinfo* at = list; at; at = at->ai_next) {
        const int fd = openStreamOrDatagramSocket(at->ai_family, SOCK_STREAM, IPPROTO_TCP);
        if (fd == -1) continue;
        fd_.store(fd);
        if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
            if (!keepDelayedSend) {
                int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
            recordLocal();
            peer_.setRaw(at->ai_addr, int(at->ai_addrlen));
            blocking_ = true;
            connected = 1;
            break;
        }
        close();
        if (aborted_.load()) break;
    }
    freeaddrinfo(list);
    return connected;
}

int PlatformTcpSocket::connectAddress(const SocketAddress& address) {
    close();
    if (!address.isValid()) return 0;
    const int fd = openStreamOrDatagramSocket(address.family(), SOCK_STREAM, IPPROTO_TCP);
    if (fd == -1) return 0;
    fd_.store(fd);
    if (::connect(fd, address.raw(), socklen_t(address.length())) != 0) {
        close();
        return 0;
    }
    recordLocal();
    peer_ = address;
    blocking_ = true;
    return 1;
}

void PlatformTcpSocket::adopt(int fd) {
    fd_.store(fd);
    ignoreSigPipe(fd);
    recordLocal();
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) == 0)
        peer_.setRaw(&storage, int(length));
}

int PlatformTcpSocket::close() {
    pthread_mutex_lock(&closeMutex_);
    int result = 1;
    const int fd = fd_.load();
    if (fd != -1) {
        // The shutdown also wakes a connect that another thread is blocked in.
        shutdown(fd, SHUT_RDWR);
        if (::close(fd) != 0) result = 0;
        fd_.store(-1);
    }
    pthread_mutex_unlock(&closeMutex_);
    return result;
}

int PlatformTcpSocket::receive(void* buffer, int size) {
    const ssize_t n = recv(fd_.load(), buffer, size_t(size), 0);
    if (n == 0) return blocking_ ? -1 : 0;
    return int(n);
}

int PlatformTcpSocket::send(const void* data, int length) {
    return int(::send(fd_.load(), data, size_t(length), kSendNoSignal));
}

int PlatformTcpSocket::pendingError() const {
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(fd_.load(), SOL_SOCKET, SO_ERROR, &value, &length) != 0) return -1;
    return value;
}

int PlatformTcpSocket::isReadable() const {
    const int fd = fd_.load();
    if (fd == -1) return 0;
    // poll rather than select: descriptors above FD_SETSIZE stay valid.
    pollfd entry{fd, POLLIN, 0};
    int n;
    do n = poll(&entry, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    if (n == 0) return 0;
    if (entry.revents & POLLNVAL) return -1;
    return 1;
}

int PlatformTcpSocket::setNonBlocking() {
    int on = 1;
    if (ioctl(fd_.load(), FIONBIO, &on) != 0) return 0;
    blocking_ = false;
    return 1;
}

VantelString PlatformTcpSocket::localAddressText() const {
    VantelString text;
    localAddressOf(fd_.load(), &text, nullptr, nullptr);
    return text;
}

VantelString PlatformTcpSocket::peerAddressText() const {
    VantelString text;
    peerAddressOf(fd_.load(), &text, nullptr, nullptr);
    return text;
}

int PlatformTcpSocket::localPort() const {
    int port = 0;
    localAddressOf(fd_.load(), nullptr, &port, nullptr);
    return port;
}

int PlatformTcpSocket::peerPort() const {
    int port = 0;
    peerAddressOf(fd_.load(), nullptr, &port, nullptr);
    return port;
}

} // namespace player
