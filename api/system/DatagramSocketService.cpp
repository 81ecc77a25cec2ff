#include "api/system/DatagramSocketService.h"

#include <netdb.h>
#include <sys/socket.h>

#include <vector>

namespace qvmplus {

namespace {

// Numeric addresses only, any family, UDP; null on failure.
struct Resolved {
    addrinfo* list = nullptr;
    Resolved(const std::string& address, int port) {
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) list = nullptr;
    }
    ~Resolved() {
        if (list) freeaddrinfo(list);
    }
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
};

bool validPort(int32_t port) {
    return port >= 1 && port <= 65535;
}

} // namespace

DatagramSocketService::DatagramSocketService(DatagramSocketEvents* owner, Poster post, int32_t contentVersion)
    : owner_(owner), post_(std::move(post)), contentVersion_(contentVersion) {}

DatagramSocketService::~DatagramSocketService() {
    *alive_ = false;
    if (socket_) {
        socket_->stopReceiving();
        socket_->close();
    }
}

DatagramSocketService::Error DatagramSocketService::bindResolved(const addrinfo* list) {
    socket_ = std::make_unique<player::PlatformDatagramSocket>();
    closeNotification_ = true;
    if (!socket_->bind(list)) {
        socket_.reset();
        return kInvalidSocket;
    }
    bound_ = true;
    return kNone;
}

DatagramSocketService::Error DatagramSocketService::bind(int32_t port, const std::string& address) {
    if (bound_ || closed_ || socket_) return kInvalidSocket;
    if (port < 0 || port >= 65536) return kInvalidPort;
    Resolved resolved(address.empty() ? "0.0.0.0" : address, port);
    if (!resolved.list) return kInvalidParameter;
    return bindResolved(resolved.list);
}

DatagramSocketService::Error DatagramSocketService::connect(const std::string& address, int32_t port) {
    connected_ = false;
    if (!validPort(port)) return kInvalidPort;
    if (address.empty() || address.find_first_not_of(".0:") == std::string::npos) return kInvalidParameter;
    if (closed_) return kInvalidSocket;
    Resolved resolved(address, port);
    if (!resolved.list) return kInvalidParameter;
    if (bound_) {
        std::string local;
        int family = 0;
        socket_->localAddress(&local, &family);
        if (family != resolved.list->ai_family) return kInvalidSocket;
    } else {
        Resolved any(resolved.list->ai_family == AF_INET ? "0.0.0.0" : "::", 0);
        if (!any.list || bindResolved(any.list) != kNone) return kInvalidSocket;
    }
    if (!socket_ || !socket_->connect(resolved.list)) return kInvalidSocket;
    connected_ = true;
    return kNone;
}

DatagramSocketService::Error DatagramSocketService::send(const uint8_t* bytes, uint32_t n, bool haveBytes,
                                                         uint32_t offset, uint32_t length,
                                                         const std::string& address, int32_t port) {
    if (!haveBytes) return kNullArgument;
    const uint32_t start = offset < n ? offset : n;
    const uint32_t count = length == 0 ? n - start : length;
    if (count > n - start) return kOutOfBounds;
    if (count == 0) return kNone;
    if (closed_) return kInvalidSocket;
    player::DatagramSocket::SendResult result;
    if (connected_) {
        if (!address.empty() || port != 0) return kSendWhenConnected;
        result = socket_->send(bytes + start, int(count), nullptr);
    } else {
        if (address.empty()) return kInvalidParameter;
        if (!validPort(port)) return kInvalidPort;
        Resolved resolved(address, port);
        if (!resolved.list) return kInvalidParameter;
        if (!bound_) {
            Resolved any(resolved.list->ai_family == AF_INET ? "0.0.0.0" : "::", 0);
            if (!any.list || bindResolved(any.list) != kNone) return kInvalidSocket;
        }
        result = socket_->send(bytes + start, int(count), resolved.list);
    }
    if (result == player::DatagramSocket::kSent) return kNone;
    if (result == player::DatagramSocket::kMessageTooLarge) {
        // Reported later, as the platform socket reports its errors.
        std::weak_ptr<bool> alive = alive_;
        post_([this, alive] {
            if (auto held = alive.lock(); held && *held && owner_)
                owner_->ioError(kMessageTooLong, kMessageTooLongText);
        });
        return kNone;
    }
    return connected_ ? kSocketError : kInvalidSocket;
}

DatagramSocketService::Error DatagramSocketService::receive() {
    if (!bound_ && !closed_) {
        Resolved any("0.0.0.0", 0);
        if (any.list) bindResolved(any.list);
    }
    if (!socket_ || !bound_) return kInvalidSocket;
    startReceiving();
    return kNone;
}

void DatagramSocketService::startReceiving() {
    std::weak_ptr<bool> alive = alive_;
    socket_->startReceiving([this, alive](const player::DatagramSocket::Datagram& datagram) {
        // On the receive thread: copy, and hand over to the owner's thread.
        auto bytes = std::make_shared<std::vector<uint8_t>>(datagram.data, datagram.data + datagram.size);
        post_([this, alive, bytes, src = datagram.sourceAddress, srcPort = datagram.sourcePort,
               dst = datagram.localAddress, dstPort = datagram.localPort] {
            if (auto held = alive.lock(); held && *held && owner_)
                owner_->data(src, srcPort, dst, dstPort, bytes->data(), int(bytes->size()));
        });
    });
}

DatagramSocketService::Error DatagramSocketService::close() {
    if (!socket_) return kInvalidSocket;
    closeNotification_ = false;
    internalClose();
    return kNone;
}

void DatagramSocketService::internalClose() {
    if (socket_) {
        socket_->stopReceiving();
        socket_->close();
        if (closeNotification_) {
            closeNotification_ = false;
            if (owner_) owner_->close();
        }
    }
    socket_.reset();
    connected_ = bound_ = false;
    closed_ = true;
}

void DatagramSocketService::socketClosed() {
    internalClose();
}

bool DatagramSocketService::localAddress(std::string* text) {
    int family = 0;
    if (!socket_) return false;
    return socket_->localAddress(text, &family);
}

bool DatagramSocketService::remoteAddress(std::string* text) {
    int family = 0;
    if (!socket_) return false;
    return socket_->remoteAddress(text, &family);
}

int32_t DatagramSocketService::localPort() {
    return socket_ ? socket_->localPort() : 0;
}

int32_t DatagramSocketService::remotePort() {
    return socket_ ? socket_->remotePort() : 0;
}

} // namespace qvmplus
