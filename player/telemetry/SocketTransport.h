// The player's telemetry transport: one outgoing TCP connection to the
// profiling tool's host and port over a player socket (`TelemetrySocket`).
// The connect runs on the socket's own thread (given up after 15 s); the
// socket is serviced with the player's other sockets on the main thread,
// where its state changes and the tool's bytes reach the session through
// the listener. Writing out the socket's buffer is timed; the session
// reports that time as ".tlm.txtime".
//
// A session closing while the connect still runs waits for it (at most
// three seconds) so that what it wrote reaches the tool.
//
// A connect that fails and a connection that ends close the session (the
// listener's onClose) for good, as nothing reopens it; so that a mistyped
// address does not look like a tool that sees nothing, each writes one line
// with the address and the reason to the player's log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "player/foundation/PlayerSocket.h"
#include "player/telemetry/TelemetryTransport.h"

namespace player {

class ASyncManager;
class ASyncPlayer;
class SocketTransport;

// A player socket that reports to its transport.
class TelemetrySocket : public PlayerSocket {
public:
    TelemetrySocket(ASyncManager& manager, ASyncPlayer* player, SocketTransport* transport);

    // Writes out the buffered bytes, adding the time it took to the
    // accumulated send time.
    void timedFlush();
    uint64_t takeSendTime() {
        const uint64_t t = sendTime_;
        sendTime_ = 0;
        return t;
    }
    // The transport let go of the socket (it reports nothing more).
    void detach() { transport_ = nullptr; }

    void onData(int errorFlag, const char* data, int length) override;
    void onStateChanged(int32_t from, int32_t to) override;

private:
    SocketTransport* transport_;
    uint64_t sendTime_ = 0;
};

class SocketTransport : public TelemetryTransport {
public:
    using LogLine = std::function<void(const std::string& line)>;

    // The socket is registered with the player's asynchronous objects and
    // polled with them; `log` (may be empty) receives the lines about the
    // connection.
    SocketTransport(ASyncManager& manager, ASyncPlayer* player, const char* host, int32_t port,
                    LogLine log = {});
    ~SocketTransport() override;
    // Run first when the connection goes (the player's samplers stop).
    void setDisconnectHook(std::function<void()> hook) { disconnected_ = std::move(hook); }
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    void setListener(TransportListener* listener) override { listener_ = listener; }
    bool connect() override;
    void close() override;
    bool isConnected() const override { return connected_ != 0; }
    void send(const uint8_t* bytes, size_t length) override;
    void flush() override;
    size_t memorySize() const override;
    uint64_t takeSendTime() override { return socket_ ? socket_->takeSendTime() : 0; }
    // Lets the socket poll, then the listener's owner may run its tick (the
    // player does both from its frame tick in normal operation).
    void tick();

    const std::string& host() const { return host_; }
    int32_t port() const { return port_; }
    TelemetrySocket* socket() const { return socket_; }

private:
    friend class TelemetrySocket;

    // From the socket: the connection is up, it ended (reason for the log),
    // or the tool's bytes arrived.
    void socketConnected(TelemetrySocket* socket);
    void socketLost(TelemetrySocket* socket, const char* reason);
    void socketData(TelemetrySocket* socket, const char* data, int length);
    // Services the socket until its connect ends or kCloseWaitMs pass.
    void awaitConnect();
    // Closes the socket without a word to the listener; the asynchronous
    // objects' reaper deletes it.
    void releaseSocket();

    static constexpr int kCloseWaitMs = 3000;

    ASyncManager& manager_;
    ASyncPlayer* player_;
    std::string host_;
    int32_t port_;
    LogLine log_;
    std::function<void()> disconnected_;
    TelemetrySocket* socket_ = nullptr;
    TransportListener* listener_ = nullptr;
    uint8_t connected_ = 0;
};

} // namespace player
