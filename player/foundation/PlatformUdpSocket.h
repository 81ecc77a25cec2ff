// A non-blocking datagram socket with multicast membership (any-source and
// source-specific), bind and port reuse, and the one-shot local broadcast
// that proxy discovery sends.
#pragma once

#include <cstdint>

#include "player/foundation/SocketAddress.h"

namespace player {

class PlatformUdpSocket {
public:
    static constexpr int kReceiveBufferBytes = 262144;

    PlatformUdpSocket() = default;
    virtual ~PlatformUdpSocket();
    PlatformUdpSocket(const PlatformUdpSocket&) = delete;
    PlatformUdpSocket& operator=(const PlatformUdpSocket&) = delete;

    virtual bool isOpen() const { return fd_ != -1; }
    virtual int close();
    // The sender is stored when it fits. A receive without data gives what
    // the system gives (-1, would block).
    virtual int receiveFrom(void* buffer, int size, SocketAddress* sender);
    virtual int sendTo(const void* data, int length, const SocketAddress& address);
    // Only on a socket that is not open: to ff02::1 for AF_INET6, else to
    // 255.255.255.255; the byte count of the first send that works, 0 when
    // none does.
    virtual int broadcast(const void* data, int length, int port, int family);
    virtual int open(int family);
    virtual int bind(const SocketAddress& address);
    virtual int setReuseAddress(bool on);
    virtual int setMulticastMembership(bool join, const SocketAddress& group);
    virtual int joinSourceGroup(int ignored, const SocketAddress& group, const SocketAddress& source);
    virtual int localPort() const;

    int fd() const { return fd_; }
    int family() const { return family_; }
    bool isBlocking() const { return blocking_; }

private:
    int32_t family_ = 0;
    int32_t fd_ = -1;
    bool blocking_ = true;
};

} // namespace player
