#include "player/foundation/ServerSocketHandle.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "player/foundation/SocketAddress.h"

namespace player {

ServerSocketHandle::~ServerSocketHandle() {
    close();
}

int ServerSocketHandle::bind(const addrinfo* info) {
    if (fd_ != -1 || !info) return 0;
    const int fd = ::socket(info->ai_family, info->ai_socktype, info->ai_protocol);
    if (fd == -1) return 0;
    if (info->ai_family == AF_INET6) {
        int on = 1;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
            ::close(fd);
            return 0;
        }
    }
    if (::bind(fd, info->ai_addr, info->ai_addrlen) != 0) {
        ::close(fd);
        return 0;
    }
    fd_ = fd;
    return 1;
}

int ServerSocketHandle::listen(int backlog) {
    if (fd_ == -1) return 0;
    return ::listen(fd_, backlog <= 0 ? kDefaultBacklog : backlog) == 0 ? 1 : 0;
}

int ServerSocketHandle::accept() {
    if (fd_ == -1) return -1;
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    return ::accept(fd_, reinterpret_cast<sockaddr*>(&from), &length);
}

int ServerSocketHandle::close() {
    int result = 1;
    if (fd_ != -1 && ::close(fd_) != 0) result = 0;
    fd_ = -1;
    return result;
}

VantelString ServerSocketHandle::localAddressText() const {
    VantelString text;
    localAddressOf(fd_, &text, nullptr, nullptr);
    return text;
}

int ServerSocketHandle::localPort() const {
    int port = 0;
    localAddressOf(fd_, nullptr, &port, nullptr);
    return port;
}

} // namespace player
