// The relay client of a connection: it allocates a relayed address on a
// relay server (the STUN message form), keeps the allocation alive, asks
// for a permission for each peer before sending to it, wraps datagrams to
// peers in Send indications and unwraps Data indications. Every datagram
// the connection's relay socket receives passes through it; anything not
// shaped as a STUN message goes on unchanged.
//
// Only the configured server is listened to: a STUN-shaped datagram from
// anywhere else is dropped, and a response is read only when it answers a
// request still outstanding. An error response ends the attempt it
// answers at once.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class RtmfpInstance;
class Timer;
class TurnClient;

class TurnListener {
public:
    virtual ~TurnListener() = default;
    virtual void relayAllocated(TurnClient* client, void* word) = 0;
    virtual void relayFailed(TurnClient* client, void* word) = 0;
    // A datagram for the connection's normal receive path.
    virtual void relayReceive(TurnClient* client, void* word, const uint8_t* bytes, uint32_t length,
                              const sockaddr* source, uint32_t sourceLength, int socket) = 0;
    // A datagram for the relay server.
    virtual void relaySend(TurnClient* client, void* word, const uint8_t* bytes, uint32_t length,
                           const sockaddr* destination, uint32_t destinationLength) = 0;
};

class TurnClient : public RefObject {
public:
    static constexpr uint32_t kMagicCookie = 0x2112A442;
    static constexpr uint32_t kHeaderBytes = 20;
    static constexpr uint32_t kPollMs = 5000;
    static constexpr uint32_t kGiveUpMs = 39000;
    static constexpr uint32_t kLongLifetimeMs = 3151000;
    static constexpr uint32_t kPermissionRefreshMs = 240000;
    static constexpr uint32_t kMaxSoftwareText = 1024;
    static constexpr uint32_t kMaxData = 65532;
    static constexpr uint32_t kMaxMessage = 65552;
    // Datagrams kept for a peer while its permission is asked for.
    static constexpr size_t kMaxWaitingDatagrams = 8;
    // Message types.
    static constexpr uint16_t kAllocate = 0x0003;
    static constexpr uint16_t kRefresh = 0x0004;
    static constexpr uint16_t kCreatePermission = 0x0008;
    static constexpr uint16_t kSendIndication = 0x0016;
    static constexpr uint16_t kDataIndication = 0x0017;
    static constexpr uint16_t kAllocateSuccess = 0x0103;
    static constexpr uint16_t kRefreshSuccess = 0x0104;
    static constexpr uint16_t kPermissionSuccess = 0x0108;
    // Attributes.
    static constexpr uint16_t kErrorCode = 0x0009;
    static constexpr uint16_t kLifetime = 0x000D;
    static constexpr uint16_t kXorPeerAddress = 0x0012;
    static constexpr uint16_t kData = 0x0013;
    static constexpr uint16_t kXorRelayedAddress = 0x0016;
    static constexpr uint16_t kRequestedFamily = 0x0017;
    static constexpr uint16_t kRequestedTransport = 0x0019;
    static constexpr uint16_t kSoftware = 0x8022;

    // instance (timers, random bytes) and listener are required.
    TurnClient(RtmfpInstance* instance, TurnListener* listener, void* word);
    ~TurnClient() override;

    // 0 when closed or for a family other than 2 or 30; otherwise the old
    // allocation goes and, with a server, polling starts at once.
    int setRelayServer(const sockaddr* server, int family);
    // 0 (and no text) for a text longer than 1,024 bytes.
    int setSoftwareText(const char* text);
    // 1 when the datagram went out (or waits for the peer's permission).
    int sendThroughRelay(const uint8_t* bytes, uint32_t length, const sockaddr* peer);
    void receiveDatagram(const uint8_t* bytes, uint32_t length, const sockaddr* source, uint32_t sourceLength,
                         int socket);
    int copyRelayedAddress(sockaddr_storage* out, uint32_t* length) const;
    void closeRelay();

    bool allocated() const { return flags_ & kAllocated; }
    bool closed() const { return flags_ & kClosed; }
    // The poll timer's next run (for tests), 0 without one.
    uint32_t nextPollAt() const;
    bool givingUp() const { return giveUpTimer_ != nullptr; }

    // Builds a message (for the server side of tests): header, then the
    // attributes as given.
    static std::vector<uint8_t> header(uint16_t type, const uint8_t transaction[12]);
    static void appendAttribute(std::vector<uint8_t>& message, uint16_t type, const uint8_t* value,
                                uint32_t length);
    static void appendAddress(std::vector<uint8_t>& message, uint16_t type, const sockaddr* address);
    static void finish(std::vector<uint8_t>& message);

private:
    static constexpr uint8_t kClosed = 1;
    static constexpr uint8_t kAllocated = 2;
    struct Permission {
        uint32_t grantedAt = 0;
        bool granted = false;
        bool asked = false;
        uint32_t askedAt = 0;
        std::deque<std::vector<uint8_t>> waiting;
    };
    static void onPoll(Timer* timer, uint32_t now, void* self);
    static void onGiveUp(Timer* timer, uint32_t now, void* self);
    void poll();
    void giveUp();
    void release();
    std::vector<uint8_t> request(uint16_t type);
    void send(const std::vector<uint8_t>& message);
    void askPermission(const std::string& key, const sockaddr* peer);
    bool sendIndication(const uint8_t* bytes, uint32_t length, const sockaddr* peer);
    void forget(const uint8_t* transaction);
    static std::string keyOf(const sockaddr* address);
    uint32_t now() const;

    RtmfpInstance* instance_;
    TurnListener* listener_;
    void* word_;
    int family_ = 2;
    bool hasServer_ = false;
    sockaddr_storage server_{};
    bool hasRelayed_ = false;
    sockaddr_storage relayed_{};
    Ref<Timer> pollTimer_;
    Ref<Timer> giveUpTimer_;
    uint64_t transaction_ = 0;
    std::string software_;
    bool hasSoftware_ = false;
    uint8_t flags_ = 0;
    // Requests sent and not yet answered, by transaction id: their type,
    // and for a permission its peer.
    struct Outstanding {
        uint16_t type;
        std::string peer;
    };
    std::map<std::string, Outstanding> outstanding_;
    std::map<std::string, Permission> permissions_;
};

} // namespace rtmfp
