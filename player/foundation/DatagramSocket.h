// The datagram socket object of the networking code: the socket operations
// a platform gives it (bind, connect, receive, send, close and the address
// queries) and the receive thread that waits for datagrams, 100 ms at a
// time, and hands each one to the owner's handler on that thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct addrinfo;

namespace player {

class DatagramSocket {
public:
    // What send answers.
    enum SendResult : int32_t { kSent = 0, kMessageTooLarge = 1, kSendFailed = 2 };
    static constexpr int kReceiveTimeoutMs = 100;
    static constexpr int kMaxDatagramBytes = 65536;

    struct Datagram {
        const uint8_t* data;
        int size;
        std::string sourceAddress;
        int sourcePort;
        std::string localAddress;
        int localPort;
    };
    using Handler = std::function<void(const Datagram&)>;

    DatagramSocket() = default;
    // Stops the receive thread; the platform's destructor closes the socket.
    virtual ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    virtual bool bind(const addrinfo* list) = 0;
    virtual bool connect(const addrinfo* list) = 0;
    // Waits up to timeoutMs for a datagram and takes at most *size bytes of
    // it. Without one: *size 0, empty texts, ports 0, false.
    virtual bool receive(void* buffer, int* size, std::string* sourceAddress, int* sourcePort,
                         std::string* localAddress, int* localPort, int timeoutMs) = 0;
    virtual bool close() = 0;
    // To the first address of the list that takes it, or with no list to
    // the connected peer.
    virtual SendResult send(const void* data, int length, const addrinfo* list) = 0;
    virtual bool remoteAddress(std::string* text, int* family) = 0;
    virtual int remotePort() = 0;
    virtual bool localAddress(std::string* text, int* family) = 0;
    virtual int localPort() = 0;
    virtual bool isOpen() const = 0;

    // Starts the receive thread (false when it already runs). The handler
    // runs on that thread for every datagram until stopReceiving.
    bool startReceiving(Handler handler);
    // Ends the receive thread and waits for it; nothing when none runs.
    // Not from the handler itself.
    void stopReceiving();
    bool isReceiving() const { return receiving_.load(std::memory_order_acquire); }

private:
    void receiveLoop();

    std::mutex threadLock_;
    std::mutex stopLock_;
    std::condition_variable stopped_;
    std::thread thread_;
    std::atomic<bool> receiving_{false};
    std::atomic<bool> stop_{false};
    Handler handler_;
};

} // namespace player
