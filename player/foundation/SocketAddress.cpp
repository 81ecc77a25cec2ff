#include "player/foundation/SocketAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "player/foundation/VantelString.h"

namespace player {

SocketAddress::SocketAddress() {
    std::memset(storage_, 0, sizeof storage_);
}

void SocketAddress::setRaw(const void* bytes, int length) {
    std::memset(storage_, 0, sizeof storage_);
    valid_ = false;
    length_ = 0;
    if (!bytes || length < 0 || length > kStorageSize) return;
    std::memcpy(storage_, bytes, size_t(length));
    length_ = length;
    valid_ = true;
}

void SocketAddress::anyAddress(int family) {
    std::memset(storage_, 0, sizeof storage_);
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(storage_);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_ANY);
        length_ = sizeof(sockaddr_in);
        valid_ = true;
    } else if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(storage_);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_any;
        length_ = sizeof(sockaddr_in6);
        valid_ = true;
    }
}

int SocketAddress::family() const {
    return reinterpret_cast<const sockaddr*>(storage_)->sa_family;
}

void SocketAddress::setPort(int port) {
    if (!valid_) return;
    if (family() == AF_INET)
        reinterpret_cast<sockaddr_in*>(storage_)->sin_port = htons(uint16_t(port));
    else if (family() == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(storage_)->sin6_port = htons(uint16_t(port));
}

int SocketAddress::port() const {
    if (!valid_) return 0;
    if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(storage_)->sin_port);
    if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(storage_)->sin6_port);
    return 0;
}

SocketAddress SocketAddress::copyFrom(const SocketAddress& other, int port) {
    SocketAddress copy;
    if (other.valid_) copy.setRaw(other.storage_, other.length_);
    copy.setPort(port);
    return copy;
}

bool SocketAddress::sameAddress(const SocketAddress& a, const SocketAddress& b) {
    if (!a.valid_) return !b.valid_;
    if (!b.valid_ || a.family() != b.family()) return false;
    if (a.family() == AF_INET) return std::memcmp(a.storage_, b.storage_, sizeof(sockaddr_in)) == 0;
    if (a.family() == AF_INET6) {
        // The scope id past the address is not part of the comparison.
        return std::memcmp(a.storage_, b.storage_, offsetof(sockaddr_in6, sin6_scope_id)) == 0;
    }
    return false;
}

bool SocketAddress::equals(const SocketAddress& a, const SocketAddress& b) {
    return sameAddress(copyFrom(a, 0), copyFrom(b, 0));
}

const char* SocketAddress::toText() const {
    return "SocketAddress::toText is not implemented on this platform";
}

int socketAddressText(const SocketAddress& address, VantelString* text, int* port, int* family) {
    if (text) text->assign("");
    if (port) *port = 0;
    if (family) *family = 0;
    if (!address.isValid()) return 1;
    char buffer[64] = {};
    const int f = address.family();
    const void* bytes = nullptr;
    if (f == AF_INET6)
        bytes = &reinterpret_cast<const sockaddr_in6*>(address.raw())->sin6_addr;
    else if (f == AF_INET)
        bytes = &reinterpret_cast<const sockaddr_in*>(address.raw())->sin_addr;
    else
        return 1;
    if (inet_ntop(f, bytes, buffer, sizeof buffer) && text) text->assign(buffer);
    if (port) *port = address.port();
    if (family) *family = f;
    return 1;
}

namespace {

using NameCall = int (*)(int, sockaddr*, socklen_t*);

int addressOf(NameCall call, int fd, VantelString* text, int* port, int* family) {
    if (text) text->assign("");
    if (port) *port = 0;
    if (family) *family = 0;
    if (fd == -1) return 0;
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (call(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
    SocketAddress address;
    address.setRaw(&storage, int(length));
    socketAddressText(address, text, port, family);
    return 1;
}

} // namespace

int localAddressOf(int fd, VantelString* text, int* port, int* family) {
    return addressOf(&::getsockname, fd, text, port, family);
}

int peerAddressOf(int fd, VantelString* text, int* port, int* family) {
    return addressOf(&::getpeername, fd, text, port, family);
}

int resolveHostPort(const char* host, int port, int flags, addrinfo** list, bool stream) {
    constexpr int kBadHost = 4;
    if (!list) return kBadHost;
    *list = nullptr;
    addrinfo hints{};
    hints.ai_flags = flags;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_protocol = stream ? IPPROTO_TCP : IPPROTO_UDP;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    VantelString bare;
    if (host && host[0] == '[') {
        const size_t n = std::strlen(host);
        if (n < 2 || host[n - 1] != ']') return kBadHost;
        bare.assignRange(host + 1, int(n - 2));
        host = bare.c_str();
    }
    return getaddrinfo(host, service, &hints, list);
}

addrinfo* resolvePassive(addrinfo** holder, const char* host, int port, int flags, int family, int type,
                         int protocol) {
    if (!holder) return nullptr;
    if (*holder) freeaddrinfo(*holder);
    *holder = nullptr;
    addrinfo hints{};
    hints.ai_flags = flags | AI_PASSIVE;
    hints.ai_family = family;
    hints.ai_socktype = type;
    hints.ai_protocol = protocol;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    if (getaddrinfo(host, service, &hints, holder) != 0) {
        if (*holder) freeaddrinfo(*holder);
        *holder = nullptr;
    }
    return *holder;
}

int openStreamOrDatagramSocket(int family, int type, int protocol) {
    int fd = -1;
    if (family == 0) {
        fd = ::socket(AF_INET6, type, protocol);
        if (fd == -1) fd = ::socket(AF_INET, type, protocol);
    } else {
        fd = ::socket(family, type, protocol);
    }
    if (fd != -1) ignoreSigPipe(fd);
    return fd;
}

int ignoreSigPipe(int fd) {
    (void)fd;
    return 1;
}

} // namespace player
