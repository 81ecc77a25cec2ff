// The player's asynchronous TCP connection: it connects on a thread of its
// own (abandoned after 15 s of the player clock) and is serviced from the
// player's tick, where queued data is sent and received data is handed to
// the socket's data operation. PlayerSocketBase carries what the network
// classes build on: the state with its notification, the send queue and
// the data operation; PlayerSocketHost is what the socket asks of its
// player.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "player/foundation/ASyncStream.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/PlatformTcpSocket.h"
#include "player/foundation/SocketAddress.h"
#include "player/foundation/TSafeThread.h"
#include "player/foundation/VantelString.h"
#include "player/foundation/WaitEvent.h"

namespace player {

class ASyncManager;
class ASyncPlayer;

class PlayerSocketHost {
public:
    virtual ~PlayerSocketHost() = default;
    virtual int rootContentVersion() const = 0;
    // Positive while the player runs a modal wait.
    virtual int modalDepth() const { return 0; }
    // The content is being reset (data is then dropped).
    virtual bool isResettingContent() const { return false; }
    // Messages are native code-page text.
    virtual bool usesCodePage() const { return false; }
    // The player-entry protocol around a delivery: false when the player
    // may not be entered now (a pending close was carried out, or the heap
    // refused); leavePlayer undoes a successful enterPlayer.
    virtual bool enterPlayer() { return true; }
    virtual void leavePlayer() {}
};

class PlayerSocketBase : public NetworkASync, public ASyncSocketStream {
public:
    enum State : int32_t { kClosed = 0, kConnectingByHost = 1, kConnectingByAddress = 2, kConnected = 3 };

    PlayerSocketBase(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host, int32_t state);

    int32_t state() const { return state_; }
    // Changes the state and tells the script side; entering 0 closes the
    // connection and cancels the object.
    void setState(int32_t state) override;
    ASyncSocketStream* socketStream() override { return this; }

    // Queues bytes for the next flush.
    void queueSend(const void* data, int length);
    // Sends what is queued; what the socket does not take stays queued.
    void flushSendQueue();
    int queuedBytes() const { return int(sendQueue_.size()); }

    // Received bytes (errorFlag 0), or a read error (errorFlag 1, no data).
    // By default the bytes are kept until takeReceived and errors counted.
    virtual void onData(int errorFlag, const char* data, int length);
    std::string takeReceived() { return std::move(received_); }
    // A state change, after it took effect.
    virtual void onStateChanged(int32_t from, int32_t to) {
        (void)from;
        (void)to;
    }
    virtual int sendBytes(const void* data, int length) = 0;
    virtual void closeConnection() = 0;
    // What a flush sent: sent bytes went out, pending stay queued.
    virtual void onSent(int sent, int pending) {
        (void)sent;
        (void)pending;
    }
    // While true the socket takes nothing from the connection (its reader
    // holds enough): the peer then waits on the transport's window.
    virtual bool readPaused() const { return false; }
    // How many pieces one poll may read while more is waiting.
    virtual int piecesPerPoll() const { return 1; }
    // The frame's socket service polls this socket (pollPlayerSockets);
    // otherwise its owner does.
    virtual bool polledByTick() const { return false; }
    virtual void tickPoll() {}

    PlayerSocketHost* host() const { return host_; }

private:
    PlayerSocketHost* host_;
    int32_t state_;
    std::string sendQueue_;
    std::string received_;
    int readErrors_ = 0;
};

class PlayerSocket : public PlayerSocketBase {
public:
    static constexpr int32_t kThreadKind = 112;
    static constexpr int32_t kConnectLimitMs = 15000;
    static constexpr int kSmallReadBytes = 1024; // root content below version 9
    static constexpr int kLargeReadBytes = 65536;

    PlayerSocket(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host);
    // An accepted connection: connected and non-blocking from the start.
    static PlayerSocket* fromAccepted(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host,
                                      int fd);
    ~PlayerSocket() override;

    // Only while closed: 1 when the connect thread started.
    int connect(const char* host, int port);
    int connectAddress(const SocketAddress& address, const char* host, int port);
    int send(const void* data, int length) { return socket_.send(data, length); }
    // Aborts a connect under way and closes.
    void close();
    // Only while closed: takes over an accepted descriptor, connected and
    // non-blocking from now on. False (the descriptor left to the caller)
    // when it cannot be made non-blocking.
    bool adoptAccepted(int fd);

    // The service of one tick, on the main thread.
    void poll();

    VantelString localAddressText() const { return socket_.localAddressText(); }
    VantelString peerAddressText() const { return socket_.peerAddressText(); }
    int localPort() const { return socket_.localPort(); }
    int peerPort() const { return socket_.peerPort(); }
    const SocketAddress& address() const { return address_; }
    const VantelString& hostText() const { return host_; }
    int port() const { return port_; }
    bool isConnectThreadRunning() const { return thread_.isRunning(); }
    // True once the connect thread has read the clock its limit counts from.
    bool hasConnectStarted() const { return connectStarted_.load(); }

    int sendBytes(const void* data, int length) override { return send(data, length); }
    void closeConnection() override { close(); }
    bool polledByTick() const override { return true; }
    void tickPoll() override { poll(); }

protected:
    struct AcceptedTag {};
    PlayerSocket(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host, AcceptedTag);

private:
    static int32_t connectThreadMain(void* self);
    int startConnectThread();
    void connectBody();

    TSafeThread thread_{kThreadKind};
    bool byAddress_ = false;
    PlatformTcpSocket socket_;
    VantelString host_;
    SocketAddress address_;
    int32_t port_ = -1;
    std::atomic<int32_t> pendingState_{-1};
    std::atomic<int32_t> connectStart_{0};
    std::atomic<bool> connectStarted_{false};
    WaitEvent event_{&thread_};
    // The read buffer, kept from one poll to the next.
    char* buffer_ = nullptr;
    int bufferSize_ = 0;
};

// A player socket marked at construction for the network classes that need
// to tell it apart; otherwise the same.
class PlayerSocketVariant : public PlayerSocket {
public:
    PlayerSocketVariant(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host)
        : PlayerSocket(manager, player, host) {}

private:
    bool variant_ = true;
};

// The tick's service of every player socket of a player: stops at the first
// socket whose player is gone, closing or in error; skips the polls while
// the player is in a modal wait.
void pollPlayerSockets(ASyncManager& manager, ASyncPlayer* player);

} // namespace player
