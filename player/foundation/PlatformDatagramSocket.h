// The datagram socket of this platform over BSD sockets: non-blocking
// descriptors, IPv6-only when a list starts with an IPv6 address, receives
// that wait with select, and numeric address texts.
#pragma once

#include <atomic>
#include <mutex>

#include "player/foundation/DatagramSocket.h"

namespace player {

class PlatformDatagramSocket : public DatagramSocket {
public:
    PlatformDatagramSocket() = default;
    ~PlatformDatagramSocket() override;

    // False when already open. Binds the first IPv4 or IPv6 address of the
    // list that takes it.
    bool bind(const addrinfo* list) override;
    bool connect(const addrinfo* list) override;
    bool receive(void* buffer, int* size, std::string* sourceAddress, int* sourcePort,
                 std::string* localAddress, int* localPort, int timeoutMs) override;
    bool close() override;
    SendResult send(const void* data, int length, const addrinfo* list) override;
    bool remoteAddress(std::string* text, int* family) override;
    int remotePort() override;
    bool localAddress(std::string* text, int* family) override;
    int localPort() override;
    bool isOpen() const override { return fd_.load(std::memory_order_acquire) != -1; }

    int fd() const { return fd_.load(std::memory_order_acquire); }

private:
    std::atomic<int> fd_{-1};
    // Held by a receive's read, connect and close, so that the receive
    // thread never reads beside a change of the descriptor's peer or its
    // closing.
    std::mutex fdLock_;
};

// The numeric text and host-order port of an IPv4 or IPv6 address; false
// (empty text, port 0) for other families.
bool numericAddressText(const void* address, std::string* text, int* port, int* family);

} // namespace player
