// A wait for the first readable member of a list of descriptors or sockets,
// and the wake pipe that lets another thread end such a wait.
#pragma once

#include <cstdint>

namespace player {

class PlatformTcpSocket;

class SocketWaitMember {
public:
    virtual ~SocketWaitMember() = default;
    // Called when readable; 1 accepts the wake-up.
    virtual int onReadable() = 0;
    // The descriptor to wait on (negative: none).
    virtual int descriptor() const = 0;

    SocketWaitMember* next = nullptr;
    int32_t position = 0;
};

// A member for a TCP socket; readable means the socket has data.
class SocketWaitSocket : public SocketWaitMember {
public:
    explicit SocketWaitSocket(PlatformTcpSocket* socket) : socket_(socket) {}
    int onReadable() override { return 1; }
    int descriptor() const override;

private:
    PlatformTcpSocket* socket_;
};

class WakePipe : public SocketWaitMember {
public:
    WakePipe();
    ~WakePipe() override;
    // Consumes one byte; 1 when one was read.
    int onReadable() override;
    int descriptor() const override { return readFd_; }
    // Writes one zero byte; 1 when written.
    int wake();

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

class SocketWaitSet {
public:
    virtual ~SocketWaitSet() = default;
    // Members are waited on in list order (the first added is first).
    void add(SocketWaitMember* member);
    // The 1-based position of the first readable member when it accepts;
    // 0 on time-out (error 0) or failure (error set).
    virtual int wait(uint32_t ms, int* error);

    SocketWaitMember* first = nullptr;
};

} // namespace player
