#include "player/telemetry/SocketTransport.h"

#include <chrono>
#include <thread>

#include "player/foundation/PlayerClock.h"

namespace player {

namespace {

uint64_t monotonicMicros() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

} // namespace

TelemetrySocket::TelemetrySocket(ASyncManager& manager, ASyncPlayer* player, SocketTransport* transport)
    : PlayerSocket(manager, player, nullptr), transport_(transport) {}

void TelemetrySocket::timedFlush() {
    // Nothing is written before the connection is up: the bytes wait.
    if (state() != kConnected || queuedBytes() == 0) return;
    const uint64_t before = monotonicMicros();
    flushSendQueue();
    sendTime_ += monotonicMicros() - before;
}

void TelemetrySocket::onData(int errorFlag, const char* data, int length) {
    if (!transport_) return;
    if (errorFlag) {
        transport_->socketLost(this, "a read error");
        return;
    }
    transport_->socketData(this, data, length);
}

void TelemetrySocket::onStateChanged(int32_t from, int32_t to) {
    if (!transport_) return;
    if (to == kConnected) {
        transport_->socketConnected(this);
        return;
    }
    if (to != kClosed) return;
    if (from == kConnected) {
        transport_->socketLost(this, "the connection ended");
    } else if (hasConnectStarted() && isConnectThreadRunning()) {
        transport_->socketLost(this, "no answer within 15 seconds");
    } else {
        transport_->socketLost(this, "the connection could not be made");
    }
}

SocketTransport::SocketTransport(ASyncManager& manager, ASyncPlayer* player, const char* host, int32_t port,
                                 LogLine log)
    : manager_(manager), player_(player), host_(host ? host : ""), port_(port), log_(std::move(log)) {}

SocketTransport::~SocketTransport() {
    listener_ = nullptr;
    releaseSocket();
}

void SocketTransport::releaseSocket() {
    TelemetrySocket* socket = socket_;
    socket_ = nullptr;
    connected_ = 0;
    if (!socket) return;
    socket->detach();
    // Entering the closed state closes the connection and cancels the
    // object; a socket that is closed already is only cancelled.
    if (socket->state() != PlayerSocket::kClosed)
        socket->setState(PlayerSocket::kClosed);
    else if (!socket->isCancelled())
        socket->cancel();
}

bool SocketTransport::connect() {
    releaseSocket();
    socket_ = new TelemetrySocket(manager_, player_, this);
    if (socket_->connect(host_.c_str(), port_) == 1) return true;
    releaseSocket();
    return false;
}

void SocketTransport::close() {
    // A session that ends while its connect is still under way (a short
    // run) would lose what it wrote: the connect is given a bounded time to
    // finish on this thread and the bytes go out before the socket closes.
    if (socket_ && socket_->queuedBytes() > 0) awaitConnect();
    flush();
    releaseSocket();
}

void SocketTransport::awaitConnect() {
    // Nobody hears of the connection from here: the session is closing.
    TransportListener* listener = listener_;
    listener_ = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
    while (socket_ && socket_->state() != PlayerSocket::kConnected &&
           socket_->state() != PlayerSocket::kClosed && std::chrono::steady_clock::now() < deadline) {
        socket_->poll();
        if (socket_ && socket_->state() != PlayerSocket::kConnected)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    listener_ = listener;
}

void SocketTransport::send(const uint8_t* bytes, size_t length) {
    if (!socket_ || !bytes || !length) return;
    socket_->queueSend(bytes, int(length));
    flush();
}

void SocketTransport::flush() {
    if (socket_) socket_->timedFlush();
}

size_t SocketTransport::memorySize() const {
    size_t bytes = sizeof(*this) + host_.size() + 1;
    if (socket_) bytes += sizeof(TelemetrySocket) + size_t(socket_->queuedBytes());
    return bytes;
}

void SocketTransport::tick() {
    if (socket_) socket_->poll();
}

void SocketTransport::socketConnected(TelemetrySocket* socket) {
    if (socket != socket_) return;
    connected_ = 1;
    if (listener_) listener_->onConnect();
    // What the session wrote while the connect ran goes now.
    flush();
}

void SocketTransport::socketLost(TelemetrySocket* socket, const char* reason) {
    if (socket != socket_) return;
    if (disconnected_) disconnected_();
    const bool wasConnected = connected_ != 0;
    connected_ = 0;
    if (log_) {
        std::string line = "Telemetry: the connection to " + host_ + ":" + std::to_string(port_) + " ";
        line += wasConnected ? "was lost (" : "failed (";
        line += reason;
        line += "); telemetry is off for the rest of this run";
        log_(line);
    }
    // The session closes, which closes (and releases) the socket.
    if (listener_)
        listener_->onClose();
    else
        releaseSocket();
}

void SocketTransport::socketData(TelemetrySocket* socket, const char* data, int length) {
    if (socket != socket_ || !data || length <= 0) return;
    if (listener_) listener_->onData(reinterpret_cast<const uint8_t*>(data), size_t(length));
}

} // namespace player
