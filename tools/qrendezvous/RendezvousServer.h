// A rendezvous server on the peer-to-peer library, for tests and local
// play: it listens on 127.0.0.1 and ::1 (or on one IPv4 address it is
// given, alone), answers a connection's "connect"
// on stream 0 with "NetConnection.Connect.Success" (and echoes calls that
// want an answer), keeps each peer's "setPeerInfo" addresses, and
// introduces peers: a hello for another peer's id gets a redirect to that
// peer's addresses, and the hello is forwarded into that peer's session.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "player/foundation/PlatformUdpSocket.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpPlatform.h"

namespace rtmfp {
class RtmfpInstance;
class RtmfpSession;
} // namespace rtmfp

namespace qrendezvous {

struct ServerOptions {
    // 0: an ephemeral port (the IPv6 socket tries the same number).
    uint16_t port = 0;
    // The IPv4 address to listen on; any other than 127.0.0.1 is listened
    // on alone (no IPv6 socket).
    std::string address4 = "127.0.0.1";
    // Sent after a connect's answer as the keepalive event when non-zero.
    uint32_t serverKeepalive = 0;
    uint32_t peerKeepalive = 0;
    // One line a message on the error stream.
    bool trace = false;
};

class RendezvousServer : public rtmfp::RtmfpPlatform, public rtmfp::RtmfpListener {
public:
    explicit RendezvousServer(const ServerOptions& options);
    ~RendezvousServer() override;
    RendezvousServer(const RendezvousServer&) = delete;
    RendezvousServer& operator=(const RendezvousServer&) = delete;

    bool ready() const;
    uint16_t port() const { return port_; }
    std::string peerId() const;
    // Bytes of every flow message received (any thread reads it).
    uint64_t receivedBytes() const { return received_.load(std::memory_order_relaxed); }
    // Serves until stop answers true (asked at least every 100 ms) or the
    // descriptor stopFd (>= 0) reads its end.
    void run(const std::function<bool()>& stop, int stopFd);

    uint32_t now() override;
    void wake() override {}
    bool postWork(rtmfp::RtmfpWork type, void* object) override;
    bool wantWritable(int kind) override;
    void sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::NetAddress& address,
                    int kind) override;
    void onClosed() override {}

    void onIncomingFlow(rtmfp::RtmfpRecvFlow* flow) override;
    void onFlowMessage(rtmfp::RtmfpRecvFlow* flow, void* userContext, const uint8_t* bytes, uint32_t length,
                       uint64_t firstSequenceNumber, uint32_t fragmentCount) override;
    void onRecvFlowClosed(rtmfp::RtmfpRecvFlow* flow, void* userContext, int error) override;
    void onSendFlowClosed(rtmfp::RtmfpSendFlow* flow, void* userContext, int exceptionCode) override;
    void onForeignHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag, uint32_t tagLength,
                        const rtmfp::NetAddress& from, int interfaceId) override;

private:
    struct Answering {
        rtmfp::Ref<rtmfp::RtmfpRecvFlow> in;
        rtmfp::Ref<rtmfp::RtmfpSendFlow> reply;
        uint32_t streamId = 0;
    };
    struct Peer {
        rtmfp::Ref<rtmfp::RtmfpSession> session;
        std::vector<sockaddr_storage> addresses;
    };
    // A member's group control flow: the group key its first message
    // names, its peer id, and our answering flow with the hints.
    struct GroupMember {
        rtmfp::Ref<rtmfp::RtmfpRecvFlow> in;
        rtmfp::Ref<rtmfp::RtmfpSendFlow> reply;
        std::string key;
        std::string peerId; // 32 bytes
    };
    void onGroupMessage(GroupMember& member, const uint8_t* bytes, uint32_t length);
    void sendHint(GroupMember& to, const std::string& peerId);
    bool bindSocket(player::PlatformUdpSocket& socket, const char* address, uint16_t port);
    void readDatagrams(player::PlatformUdpSocket& socket, int interfaceId);
    void runWork();
    void onCommand(Answering& flow, const uint8_t* bytes, uint32_t length, uint8_t type);
    void reply(Answering& flow, uint8_t type, const std::vector<uint8_t>& payload);
    std::string peerIdOf(const rtmfp::RtmfpSession* session) const;
    void forget(rtmfp::RtmfpSession* session);

    ServerOptions options_;
    player::PlatformUdpSocket socket4_;
    player::PlatformUdpSocket socket6_;
    uint16_t port_ = 0;
    int interface4_ = -1;
    int interface6_ = -1;
    bool writable_[3] = {false, false, false};
    rtmfp::Ref<rtmfp::RtmfpCryptoAdapter> crypto_;
    rtmfp::Ref<rtmfp::RtmfpInstance> instance_;
    std::vector<std::pair<rtmfp::RtmfpWork, rtmfp::Ref<rtmfp::RefObject>>> work_;
    std::map<rtmfp::RtmfpRecvFlow*, Answering> flows_;
    std::map<std::string, Peer> peers_;
    std::map<rtmfp::RtmfpRecvFlow*, GroupMember> groupFlows_;
    std::atomic<uint64_t> received_{0};
};

} // namespace qrendezvous
