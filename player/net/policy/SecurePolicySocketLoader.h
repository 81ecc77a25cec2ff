// The policy exchange for "tlssocket://" locations: the same request and
// answer as over a plain socket, carried by a TLS connection whose peer
// chain and host name are checked against the trust anchors, as every
// secure connection of the player is. A peer the anchors do not vouch for
// ends the connection before anything is sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "player/foundation/PlayerSocket.h"
#include "player/net/policy/PolicySocketLoader.h"

namespace hostcfnet {
class ReadStream;
class WriteStream;
enum class TrustFailure;
} // namespace hostcfnet

namespace player {

// A TLS client socket with the player socket's interface, serviced by its
// owner's poll on the main thread. Name resolution and the start of the
// connection run on a thread of their own; the connect and the handshake
// then move on without blocking at each poll, given up after the player
// socket's 15 s.
class SecurePlayerSocket : public PlayerSocketBase {
public:
    SecurePlayerSocket(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host);
    ~SecurePlayerSocket() override;

    // Only while closed: 1 when the connect thread started. The host name
    // is what the peer's certificate must name; an address given is the one
    // reported as the peer's.
    int connect(const char* host, int port);
    int connectAddress(const SocketAddress& address, const char* host, int port);
    void poll();
    const SocketAddress& address() const { return address_; }
    // Why the connection failed (None while it has not, or when it never
    // reached the stream pair).
    hostcfnet::TrustFailure trustFailure() const;

    int sendBytes(const void* data, int length) override;
    void closeConnection() override;

private:
    enum Stage : int32_t { kStarting = 0, kOpened = 1, kFailedToOpen = 2 };

    static int32_t connectThreadMain(void* self);
    int startConnectThread();
    void openBody();
    void readAvailable();

    TSafeThread thread_{PlayerSocket::kThreadKind};
    std::string host_;
    int32_t port_ = -1;
    bool byAddress_ = false;
    SocketAddress address_;
    // Set by the connect thread before it publishes kOpened; the main
    // thread touches them only after it has seen kOpened.
    std::unique_ptr<hostcfnet::ReadStream> read_;
    std::unique_ptr<hostcfnet::WriteStream> write_;
    std::atomic<int32_t> stage_{kStarting};
    int32_t connectStart_ = 0;
    bool closed_ = false;
    // The read buffer, kept from one poll to the next.
    std::unique_ptr<char[]> buffer_;
    int bufferSize_ = 0;
};

extern template class PolicyExchange<SecurePlayerSocket>;

class SecurePolicySocketLoader : public PolicyExchange<SecurePlayerSocket> {
public:
    SecurePolicySocketLoader(PolicyFileManager* manager, PolicyFile* file) : PolicyExchange(manager, file) {}
};

} // namespace player
