// Loopback peers for the socket tests: a TCP listener on 127.0.0.1 whose
// accepted connection a test drives from a thread of its own, and a
// listener whose accept queue is full, so that a connect to it stays
// pending until it is abandoned.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "player/foundation/PlayerSocket.h"

namespace player::testing {

inline int listenLoopback(int backlog, int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// Accepts one connection and runs the peer's script on it, then closes it.
class LoopbackPeer {
public:
    explicit LoopbackPeer(std::function<void(int fd)> script) {
        listener_ = listenLoopback(4, &port_);
        thread_ = std::thread([this, script] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            ::close(fd);
        });
    }
    ~LoopbackPeer() {
        // Unblocks an accept that never got its connection.
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A listener with backlog 0 and its queue filled: further connects hang.
class StalledListener {
public:
    StalledListener() {
        listener_ = listenLoopback(0, &port_);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port_));
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(fd);
        }
        usleep(100000);
    }
    ~StalledListener() {
        for (int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// Reads until n bytes or the end.
inline std::string readAll(int fd, size_t n) {
    std::string out;
    char buffer[4096];
    while (out.size() < n) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        out.append(buffer, size_t(got));
    }
    return out;
}

struct TestSocketHost : PlayerSocketHost {
    int version = 10;
    int modal = 0;
    bool resetting = false;
    bool codePage = false;
    bool refuseEntry = false;
    int entries = 0;
    int leaves = 0;
    int rootContentVersion() const override { return version; }
    int modalDepth() const override { return modal; }
    bool isResettingContent() const override { return resetting; }
    bool usesCodePage() const override { return codePage; }
    bool enterPlayer() override {
        if (refuseEntry) return false;
        ++entries;
        return true;
    }
    void leavePlayer() override { ++leaves; }
};

// Polls until the socket leaves the connecting states (real time, bounded:
// the connect thread works on a real descriptor).
inline void pollUntilSettled(PlayerSocket* socket) {
    for (int i = 0; i < 1000; ++i) {
        socket->poll();
        if (socket->state() != PlayerSocket::kConnectingByHost &&
            socket->state() != PlayerSocket::kConnectingByAddress)
            return;
        usleep(5000);
    }
}

} // namespace player::testing
