// A blocking or non-blocking TCP connection over one descriptor. The owner
// may close it from another thread while a connect is under way: close is
// serialised and the aborted flag stops the walk over resolved addresses.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "player/foundation/SocketAddress.h"
#include "player/foundation/VantelString.h"

namespace player {

class PlatformTcpSocket {
public:
    PlatformTcpSocket();
    virtual ~PlatformTcpSocket();
    PlatformTcpSocket(const PlatformTcpSocket&) = delete;
    PlatformTcpSocket& operator=(const PlatformTcpSocket&) = delete;

    virtual bool isOpen() const { return fd_.load() != -1; }
    // Tries every resolved address in order; Nagle's delay is turned off
    // unless keepDelayedSend. 1 when connected.
    virtual int connect(const char* host, int port, bool keepDelayedSend);
    virtual int close();
    // 0 from the system (peer closed) reads -1 on a blocking socket.
    virtual int receive(void* buffer, int size);
    virtual int send(const void* data, int length);
    virtual VantelString localAddressText() const;
    virtual VantelString peerAddressText() const;
    virtual int localPort() const;
    virtual int peerPort() const;

    int connectAddress(const SocketAddress& address);
    // Takes over an accepted descriptor.
    void adopt(int fd);
    // SO_ERROR, or -1 when it cannot be read.
    int pendingError() const;
    // -1 on error, 1 when data (or the peer's close) waits, else 0; never
    // blocks.
    int isReadable() const;
    int setNonBlocking();

    void setAborted(bool aborted) { aborted_.store(aborted); }
    bool isBlocking() const { return blocking_; }
    int fd() const { return fd_.load(); }
    const SocketAddress& peer() const { return peer_; }
    const SocketAddress& local() const { return local_; }

private:
    void recordLocal();

    std::atomic<bool> aborted_{false};
    std::atomic<int> fd_{-1};
    bool blocking_ = true;
    SocketAddress peer_;
    SocketAddress local_;
    pthread_mutex_t closeMutex_;
};

} // namespace player
