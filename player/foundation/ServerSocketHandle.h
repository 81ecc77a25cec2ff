// A listening TCP descriptor: bind, listen, accept, close.
#pragma once

#include <netdb.h>

#include <cstdint>

#include "player/foundation/VantelString.h"

namespace player {

class ServerSocketHandle {
public:
    static constexpr int kDefaultBacklog = 128;

    ServerSocketHandle() = default;
    ~ServerSocketHandle();
    ServerSocketHandle(const ServerSocketHandle&) = delete;
    ServerSocketHandle& operator=(const ServerSocketHandle&) = delete;

    // Only while closed; IPv6 sockets are IPv6-only. 1 on success.
    int bind(const addrinfo* info);
    // A backlog of 0 or less means 128.
    int listen(int backlog);
    // The new descriptor, or -1.
    int accept();
    int close();
    VantelString localAddressText() const;
    int localPort() const;
    bool isOpen() const { return fd_ != -1; }
    int fd() const { return fd_; }

private:
    int32_t fd_ = -1;
};

// Server sockets exist for applications of player API version 31 and later.
inline bool serverSocketsSupported(int apiVersion) {
    return apiVersion > 30;
}

} // namespace player
