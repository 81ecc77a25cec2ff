#include "player/foundation/DatagramSocket.h"

#include <chrono>
#include <vector>

namespace player {

DatagramSocket::~DatagramSocket() {
    stopReceiving();
}

bool DatagramSocket::startReceiving(Handler handler) {
    std::lock_guard<std::mutex> hold(threadLock_);
    if (thread_.joinable()) return false;
    handler_ = std::move(handler);
    stop_.store(false, std::memory_order_release);
    receiving_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { receiveLoop(); });
    return true;
}

void DatagramSocket::stopReceiving() {
    std::lock_guard<std::mutex> hold(threadLock_);
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> wake(stopLock_);
        stop_.store(true, std::memory_order_release);
    }
    stopped_.notify_all();
    thread_.join();
    receiving_.store(false, std::memory_order_release);
    handler_ = nullptr;
}

void DatagramSocket::receiveLoop() {
    std::vector<uint8_t> buffer(kMaxDatagramBytes);
    while (!stop_.load(std::memory_order_acquire)) {
        Datagram datagram{buffer.data(), int(buffer.size()), {}, 0, {}, 0};
        if (!receive(buffer.data(), &datagram.size, &datagram.sourceAddress, &datagram.sourcePort,
                     &datagram.localAddress, &datagram.localPort, kReceiveTimeoutMs)) {
            // A closed socket answers at once: wait the time-out here instead.
            if (!isOpen()) {
                std::unique_lock<std::mutex> wait(stopLock_);
                stopped_.wait_for(wait, std::chrono::milliseconds(kReceiveTimeoutMs),
                                  [this] { return stop_.load(std::memory_order_acquire); });
            }
            continue;
        }
        if (handler_) handler_(datagram);
    }
}

} // namespace player
