#include "player/foundation/PlatformUdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

namespace player {

PlatformUdpSocket::~PlatformUdpSocket() {
    PlatformUdpSocket::close();
}

int PlatformUdpSocket::open(int family) {
    family_ = family;
    if (fd_ == -1) {
        fd_ = openStreamOrDatagramSocket(family, SOCK_DGRAM, IPPROTO_UDP);
        if (fd_ == -1) return 0;
    }
    blocking_ = false;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
    int size = kReceiveBufferBytes;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return 1;
}

int PlatformUdpSocket::close() {
    int result = 1;
    if (fd_ != -1) {
        shutdown(fd_, SHUT_RDWR);
        if (::close(fd_) != 0) result = 0;
    }
    fd_ = -1;
    return result;
}

int PlatformUdpSocket::receiveFrom(void* buffer, int size, SocketAddress* sender) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    const ssize_t n = recvfrom(fd_, buffer, size_t(size), 0, reinterpret_cast<sockaddr*>(&storage), &length);
    if (n >= 0 && sender && length <= socklen_t(SocketAddress::kStorageSize))
        sender->setRaw(&storage, int(length));
    if (n == 0) return blocking_ ? -1 : 0;
    return int(n);
}

int PlatformUdpSocket::sendTo(const void* data, int length, const SocketAddress& address) {
    int off = 0;
    if (setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0) return 0;
    return int(
        ::sendto(fd_, data, size_t(length), kSendNoSignal, address.raw(), socklen_t(address.length())));
}

int PlatformUdpSocket::broadcast(const void* data, int length, int port, int family) {
    if (fd_ != -1) return 0;
    int on = 1;
    if (family == AF_INET6) {
        addrinfo* list = nullptr;
        if (resolveHostPort("ff02::1", port, 0, &list, false) != 0) {
            if (list) freeaddrinfo(list);
            return 0;
        }
        int sent = 0;
        for (addrinfo* at = list; at; at = at->ai_next) {
            close();
            fd_ = openStreamOrDatagramSocket(at->ai_family, SOCK_DGRAM, IPPROTO_UDP);
            if (fd_ == -1) continue;
            setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            const ssize_t n = ::sendto(fd_, data, size_t(length), kSendNoSignal, at->ai_addr, at->ai_addrlen);
            if (n >= 0) {
                sent = int(n);
                break;
            }
        }
        freeaddrinfo(list);
        return sent;
    }
    close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ == -1) return 0;
    ignoreSigPipe(fd_);
    if (setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return int(
        ::sendto(fd_, data, size_t(length), kSendNoSignal, reinterpret_cast<sockaddr*>(&to), sizeof to));
}

int PlatformUdpSocket::bind(const SocketAddress& address) {
    return ::bind(fd_, address.raw(), socklen_t(address.length())) == 0 ? 1 : 0;
}

int PlatformUdpSocket::setReuseAddress(bool on) {
    if (fd_ == -1) return 0;
    int value = on ? 1 : 0;
    if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) != 0) return 0;
    return setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &value, sizeof value) == 0 ? 1 : 0;
}

int PlatformUdpSocket::setMulticastMembership(bool join, const SocketAddress& group) {
    if (!group.isValid()) return 0;
    if (family_ == AF_INET6) {
        if (group.family() != AF_INET6) return 0;
        ipv6_mreq request{};
        request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(group.raw())->sin6_addr;
        request.ipv6mr_interface = 0;
        return setsockopt(fd_, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request,
                          sizeof request) == 0
                   ? 1
                   : 0;
    }
    if (group.family() != AF_INET) return 0;
    ip_mreq request{};
    request.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(group.raw())->sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(fd_, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                      sizeof request) == 0
               ? 1
               : 0;
}

int PlatformUdpSocket::joinSourceGroup(int ignored, const SocketAddress& group, const SocketAddress& source) {
    (void)ignored;
    if (!group.isValid() || !source.isValid() || source.family() != group.family()) return 0;
    group_source_req request{};
    request.gsr_interface = 0;
    std::memcpy(&request.gsr_group, group.raw(), size_t(group.length()));
    std::memcpy(&request.gsr_source, source.raw(), size_t(source.length()));
    const int level = group.family() == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP;
    return setsockopt(fd_, level, MCAST_JOIN_SOURCE_GROUP, &request, sizeof request) == 0 ? 1 : 0;
}

int PlatformUdpSocket::localPort() const {
    int port = 0;
    int family = 0;
    localAddressOf(fd_, nullptr, &port, &family);
    return (family == AF_INET || family == AF_INET6) ? port : 0;
}

} // namespace player
