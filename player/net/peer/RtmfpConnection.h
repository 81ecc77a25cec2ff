// The transport of an "rtmfp:" connection: the protocol instance over an
// IPv4 and an IPv6 datagram socket, the network loop that runs on the
// connection's transport thread (datagrams, the instance's timers and work,
// four wake pipes), the main flow to the server for the connection's
// commands, a flow per stream and media kind for the streams played from
// the server, the messages of both directions with the 5-byte prefix, and
// calls from other threads marshalled onto the loop. "rtmfp:" alone is a
// connection without a server.
//
// Every waiter (a marshalled call, a close) is released when the loop ends,
// whatever ends it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/foundation/PlatformUdpSocket.h"
#include "player/foundation/SocketWaitSet.h"
#include "player/net/peer/NetworkChange.h"
#include "player/net/peer/PeerMessages.h"
#include "player/net/peer/PeerStreamRecord.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpPlatform.h"
#include "player/net/rtmfp/TurnClient.h"
#include "player/net/rtmp/NetEventQueue.h"
#include "player/net/rtmp/PeerFlowLink.h"

namespace rtmfp {
class FlowSyncTable;
class TurnClient;
class RtmfpInstance;
class RtmfpRecvFlow;
class RtmfpSendFlow;
} // namespace rtmfp

#include "player/net/rtmfp/groups/GroupManager.h"

namespace player {

class NetConnection;
class NetConnectionIO;

// What the connection tells its owner (the core connection, or a test).
class RtmfpConnectionOwner {
public:
    virtual ~RtmfpConnectionOwner() = default;
    // A status to report on the main thread (any thread calls it).
    virtual void queueStatus(const char* code, const char* level) = 0;
    // The connection's URI, given to the server as the main flow's
    // ancillary data.
    virtual std::string connectionUri() = 0;
    // The next network pass sends the peer info again.
    virtual void requestPeerInfo() {}
    // The player's version text, for the relay server.
    virtual std::string playerVersion() { return {}; }
    // A record for the main thread (any thread; takes it). Dropped here.
    virtual void queueRecord(NetEventRecord* record) { delete record; }
    // Records still queued for the stream reach it no more.
    virtual void cancelRecords(NetStreamStatusLink*) {}
    // The connect failed for the reason given (network thread); the
    // failure itself follows when the connection ends.
    virtual void connectRefused(const std::string& description) { (void)description; }
};

class RtmfpConnection : public PeerSessionLink, public rtmfp::RtmfpPlatform, public rtmfp::RtmfpListener {
public:
    static constexpr uint32_t kSessionTimeoutMs = 45000;
    static constexpr uint32_t kPeerKeepaliveMs = 20000;
    static constexpr uint32_t kServerSessionTimeoutMs = 120000;
    static constexpr uint32_t kInitialServerKeepaliveMs = 90000;
    static constexpr uint32_t kIncomingCapacity = 0xFFFC00;
    static constexpr uint32_t kDatagramBytes = 5000;
    static constexpr int32_t kDefaultPort = 1935;
    static constexpr int32_t kDefaultRelayPort = 3478;
    // A close the library never reports as done ends the loop anyway.
    static constexpr uint32_t kClosingLimitMs = 10000;
    enum State { kNew = 0, kRunning = 1, kClosing = 2, kClosed = 3 };
    using Resolver =
        std::function<bool(const std::string& host, int32_t port, std::vector<sockaddr_storage>*)>;

    RtmfpConnection(RtmfpConnectionOwner* owner, const rtmfp::RtmfpCryptoSettings& settings);
    ~RtmfpConnection() override;
    RtmfpConnection(const RtmfpConnection&) = delete;
    RtmfpConnection& operator=(const RtmfpConnection&) = delete;

    // The factory the platform players install on the core connection.
    static void install();
    static PeerSessionLink* makeFor(NetConnection* connection);
    // The system resolver (getaddrinfo, datagram sockets).
    static bool resolve(const std::string& host, int32_t port, std::vector<sockaddr_storage>* out);
    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
    // The relay server ("host" or "host:port", "[v6]:port"); empty: none.
    void setRelayServer(const std::string& hostPort) { relayServer_ = hostPort; }

    // ---- PeerSessionLink
    int32_t timingValue() override { return int32_t(loopTime_); }
    bool realTime() override { return realTime_; }
    void setRealTime(bool on) override { realTime_ = on; }
    // A stream played from a peer by its id: its record is made and its
    // data channel waits on it while the flow to the peer opens.
    void takeOverStream(RtmpStreamSink* stream) override;
    void wakeNetworkLoop() override;
    bool connectTo(const char* host, int32_t port, const char* uri) override;
    int32_t runNetworkLoop(NetConnectionIO* io) override;
    bool isConnected() override { return state_.load() == kRunning; }
    void close() override;
    void onAddressChange() override;
    void sendMessage(StreamMessage* message, MessageChannel* channel) override;
    std::string identityText(int which) override;
    std::vector<std::string> peerInfoAddresses() override;
    void retain() override;
    void release() override;
    bool joinGroupStream(uint32_t streamId, const std::string& specifier, NetStreamStatusLink* link) override;
    bool playGroupStream(uint32_t streamId, const char* name) override;
    bool publishGroupStream(uint32_t streamId, const char* name) override;
    void leaveGroupStream(uint32_t streamId) override;
    double groupStreamSetting(uint32_t streamId, int index) override;
    void setGroupStreamSetting(uint32_t streamId, int index, uint32_t value) override;
    bool groupStreamStatistics(uint32_t streamId, MulticastStatistics* out) override;
    // The group's figures in script's order, each count the nearest double.
    static MulticastStatistics multicastFigures(const rtmfp::groups::MulticastStreamInfo& info);
    bool takePeerStreamRequest(uint32_t* request, std::string* peerId) override;
    void answerPeerStream(uint32_t request, RtmpStreamSink* stream) override;
    int32_t peerStreamCount() override { return peerStreamCount_.load(); }
    void closePeerStream(uint32_t streamId) override;

    // ---- Calls from other threads
    // Runs fn on the network thread and waits for it; false (fn not run)
    // unless the connection is running. On the network thread fn runs now.
    bool runOnNetworkThread(const std::function<void()>& fn);
    // Runs fn on the network thread later.
    bool post(std::function<void()> fn);

    // ---- State (tests; the network thread's values)
    int state() const { return state_.load(); }
    bool serverless() const { return serverless_; }
    uint32_t serverKeepalive() const { return serverKeepalive_; }
    rtmfp::RtmfpInstance* instance() const { return instance_; }
    rtmfp::RtmfpSendFlow* mainFlow() const { return mainFlow_; }
    uint32_t syncMessagesSent() const { return syncMessagesSent_; }
    // Streams with synchronisation barriers kept.
    size_t syncTableCount() const { return syncTables_.size(); }
    rtmfp::TurnClient* relay() const { return relay_; }
    // The relayed address once the relay allocated one ("address:port").
    std::string relayedAddress();
    // The flows of a stream that are open (the main flow's session).
    uint32_t openFlowCount(uint32_t streamId) const;

    // ---- Streams and peers (network thread)
    // A flow of a stream played from a peer, by its peer id: a session
    // that the server introduces (its only candidate is the server's
    // address). Null when there is no main flow or the id does not read.
    rtmfp::RtmfpSendFlow* openFlowToPeer(uint32_t streamId, int mediaKind, const std::string& peerId);
    // Peers' requests for streams published here wait held until the
    // stream takes them: the stream ids asked for, and the acceptance.
    // Each holds what its peer sends meanwhile, so at most
    // pendingPeerLimit wait at once; a request past them is refused (its
    // flow ends, as for a refused answer).
    std::vector<uint32_t> pendingPeerStreams() const;
    static constexpr size_t kDefaultPendingPeerLimit = 64;
    void setPendingPeerLimit(size_t limit) { pendingPeerLimit_ = limit; }
    bool acceptPeerStream(uint32_t streamId);
    // The record of a stream between peers, or null (network thread).
    std::shared_ptr<PeerStreamRecord> peerRecord(uint32_t streamId) const;
    // The connection's groups, made on first use, with the server flow
    // when there is one (network thread).
    rtmfp::groups::GroupManager* groups();
    // The group handle of a stream on a group, or null (network thread).
    rtmfp::groups::GroupHandle* groupStreamHandle(uint32_t streamId) const;

    // ---- RtmfpPlatform
    uint32_t now() override { return loopTime_; }
    void wake() override {}
    bool postWork(rtmfp::RtmfpWork type, void* object) override;
    bool wantWritable(int interfaceKind) override;
    void sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::NetAddress& address,
                    int interfaceKind) override;
    void onClosed() override;

    // ---- RtmfpListener
    void onIncomingFlow(rtmfp::RtmfpRecvFlow* flow) override;
    void onFlowMessage(rtmfp::RtmfpRecvFlow* flow, void* userContext, const uint8_t* bytes, uint32_t length,
                       uint64_t firstSequenceNumber, uint32_t fragmentCount) override;
    void onRecvFlowClosed(rtmfp::RtmfpRecvFlow* flow, void* userContext, int error) override;
    int onSendFlowWritable(rtmfp::RtmfpSendFlow* flow, void* userContext) override;
    void onSendFlowClosed(rtmfp::RtmfpSendFlow* flow, void* userContext, int exceptionCode) override;

    // The loop's clock: the low 32 bits of the unwrapped monotonic
    // millisecond clock, which the library compares by the sign of a
    // difference.
    static uint32_t loopClock();
    // What a connect refused for want of the server's pin reports.
    // server: the answering address as its RTMFPServerPin names it.
    static std::string unpinnedRefusal(const std::string& server);

private:
    // What a flow's user context points at.
    struct FlowSlot {
        uint32_t streamId = 0;
        int mediaKind = 2;
        bool connection = false;
    };
    // A readable member of the wait set: remembers which fired.
    class Member : public SocketWaitMember {
    public:
        Member(RtmfpConnection* owner, int which, int fd) : owner_(owner), which_(which), fd_(fd) {}
        int onReadable() override;
        int descriptor() const override { return fd_; }
        void setDescriptor(int fd) { fd_ = fd; }

    private:
        RtmfpConnection* owner_;
        int which_;
        int fd_;
    };
    enum Which {
        kIPv4 = 1,
        kIPv6,
        kRelaySocket,
        kWritablePipe,
        kClosePipe,
        kWorkPipe,
        kCallPipe,
        kLanSocket
    };
    // The sockets the groups' IP multicast addresses open: each bound to
    // its group address's port with address reuse and joined to it
    // (source-specific with a source); what they read goes to the groups.
    // A closed one stays in the wait set without a descriptor.
    class LanSocket : public SocketWaitMember {
    public:
        LanSocket(RtmfpConnection* owner, int fd, int id, int index)
            : owner_(owner), fd(fd), id(id), index(index) {}
        int onReadable() override;
        int descriptor() const override { return fd; }

        RtmfpConnection* owner_;
        int fd;
        int id;
        int index;
    };
    class LanSockets : public rtmfp::groups::MulticastSocketProvider {
    public:
        explicit LanSockets(RtmfpConnection* owner) : owner_(owner) {}
        int join(rtmfp::groups::GroupManager*, void*, const rtmfp::NetAddress& group,
                 const rtmfp::NetAddress* source, int index) override;
        void leave(rtmfp::groups::GroupManager*, void*, int socketId) override;
        void send(rtmfp::groups::GroupManager*, void*, const uint8_t* bytes, uint32_t length,
                  const rtmfp::NetAddress& group) override;

    private:
        RtmfpConnection* owner_;
    };
    void readLanDatagram(LanSocket* socket);
    void closeLanSockets();
    // The relay client's side of the connection.
    class RelayLink : public rtmfp::TurnListener {
    public:
        explicit RelayLink(RtmfpConnection* owner) : owner_(owner) {}
        void relayAllocated(rtmfp::TurnClient* client, void* word) override;
        void relayFailed(rtmfp::TurnClient* client, void* word) override;
        void relayReceive(rtmfp::TurnClient* client, void* word, const uint8_t* bytes, uint32_t length,
                          const sockaddr* source, uint32_t sourceLength, int socket) override;
        void relaySend(rtmfp::TurnClient* client, void* word, const uint8_t* bytes, uint32_t length,
                       const sockaddr* destination, uint32_t destinationLength) override;

    private:
        RtmfpConnection* owner_;
    };
    struct WorkItem {
        rtmfp::RtmfpWork type = rtmfp::RtmfpWork::kRelease;
        rtmfp::Ref<rtmfp::RefObject> object;
        std::function<void()> callback;
    };

    // A stream on a group: its handle, whose multicast messages go to the
    // stream of the id, and whose stream starts reset it.
    class GroupStream;
    void deliverGroupMessage(uint32_t streamId, const uint8_t* bytes, uint32_t length);
    void queueStreamReset(NetStreamStatusLink* link);
    void leaveAllGroupStreams();
    // Closes the handles of the streams that left their groups (network
    // thread).
    void dropLeftGroupStreams();

    bool openAll(const char* host, int32_t port, const char* uri);
    bool openSockets();
    void startRelay();
    bool openRelaySocket(size_t index);
    bool openMainFlow();
    void closeOnLoop();
    void tearDown();
    void readDatagram(PlatformUdpSocket& socket, int interfaceId);
    void runOneWork();
    void pumpSends();
    void sendSync(uint32_t streamId);
    rtmfp::RtmfpSendFlow* flowFor(uint32_t streamId, int mediaKind);
    // A flow of a stream between peers: on the peer's session it answers,
    // beside the stream's other flows, or to the peer by its id.
    rtmfp::RtmfpSendFlow* openPeerFlow(PeerStreamRecord& record, int mediaKind);
    void closeRecord(PeerStreamRecord& record, bool byPeer);
    std::string nonceText(bool near);
    static std::string flowNonce(rtmfp::RtmfpSendFlow* flow, bool near);
    void endLoop();
    void releaseSyncTables();

    RtmfpConnectionOwner* owner_;
    rtmfp::RtmfpCryptoSettings settings_;
    Resolver resolver_;
    std::atomic<int> refs_{1};
    std::atomic<int> state_{kNew};

    std::string host_;
    int32_t port_ = kDefaultPort;
    std::string uri_;
    bool serverless_ = false;

    PlatformUdpSocket socket4_;
    PlatformUdpSocket socket6_;
    std::atomic<int> port4_{0};
    std::atomic<int> port6_{0};
    int interface4_ = -1;
    int interface6_ = -1;
    bool wantWritable_[4] = {false, false, false, false};
    WakePipe writablePipe_;
    WakePipe closePipe_;
    WakePipe workPipe_;
    WakePipe callPipe_;
    Member member4_{this, kIPv4, -1};
    Member member6_{this, kIPv6, -1};
    Member relayMember_{this, kRelaySocket, -1};
    PlatformUdpSocket relaySocket_;
    int interfaceRelay_ = -1;
    std::string relayServer_;
    std::vector<sockaddr_storage> relayAddresses_;
    size_t relayIndex_ = 0;
    RelayLink relayLink_{this};
    rtmfp::Ref<rtmfp::TurnClient> relay_;
    std::string relayedText_;
    Member writableMember_;
    Member closeMember_;
    Member workMember_;
    Member callMember_;
    SocketWaitSet waitSet_;
    int fired_ = 0;

    rtmfp::Ref<rtmfp::RtmfpCryptoAdapter> crypto_;
    rtmfp::Ref<rtmfp::RtmfpInstance> instance_;
    rtmfp::Ref<rtmfp::groups::GroupManager> groups_;
    LanSockets lanProvider_{this};
    std::mutex lanLock_;
    std::vector<std::unique_ptr<LanSocket>> lanSockets_;
    LanSocket* firedLan_ = nullptr;
    int nextLanId_ = 1;
    // Changed on the network thread and by a stream that leaves (any
    // thread), under groupStreamsLock_; a stream that left waits in
    // leftGroupStreams_ for the network thread to close its handle.
    mutable std::mutex groupStreamsLock_;
    std::map<uint32_t, GroupStream*> groupStreams_; // owned
    std::vector<GroupStream*> leftGroupStreams_;    // owned
    std::string localPeerId_;
    rtmfp::Ref<rtmfp::RtmfpSendFlow> mainFlow_;
    rtmfp::Ref<rtmfp::RtmfpRecvFlow> serverReturn_;
    std::string serverPeerId_;
    FlowSlot connectionSlot_{0, 2, true};
    // Stream flows by stream id and media kind, with their slots.
    std::map<uint64_t, rtmfp::Ref<rtmfp::RtmfpSendFlow>> streamFlows_;
    std::map<uint64_t, std::unique_ptr<FlowSlot>> slots_;
    std::vector<rtmfp::Ref<rtmfp::RtmfpRecvFlow>> incoming_;
    struct PendingPeerFlow {
        rtmfp::Ref<rtmfp::RtmfpRecvFlow> flow;
        uint32_t streamId = 0;
        uint32_t request = 0;
        bool closed = false;
    };
    std::vector<PendingPeerFlow> pendingPeers_;
    size_t pendingPeerLimit_ = kDefaultPendingPeerLimit;
    // Requests the main thread has not taken yet.
    std::mutex requestsLock_;
    std::deque<std::pair<uint32_t, std::string>> newRequests_;
    uint32_t nextRequest_ = 1;
    // Streams between peers by their local id, and the local stream each
    // of their receiving flows reaches (the far end's flows name its own
    // ids).
    std::map<uint32_t, std::shared_ptr<PeerStreamRecord>> peerRecords_;
    std::map<rtmfp::RtmfpRecvFlow*, uint32_t> recvStreams_;
    std::atomic<int32_t> peerStreamCount_{0};
    // The synchronisation barriers of each stream that asked for one.
    std::map<uint32_t, rtmfp::Ref<rtmfp::FlowSyncTable>> syncTables_;
    // Pings at the first change of a round, the peer info at its end.
    NetworkChangeRounds networkChanges_;
    uint32_t serverKeepalive_ = kInitialServerKeepaliveMs;
    uint32_t nextSyncId_ = 1;
    uint32_t syncMessagesSent_ = 0;
    int lastMediaKind_ = 0;
    std::atomic<uint32_t> loopTime_{0};
    uint32_t closingSince_ = 0;
    bool realTime_ = false;
    std::atomic<bool> live_{false};
    NetConnectionIO* io_ = nullptr;
    uint32_t epoch_ = 0;

    std::mutex workLock_;
    std::deque<WorkItem> work_;

    // The call being marshalled, and the ends the waiters wait for.
    std::mutex callOrder_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> call_;
    bool callDone_ = false;
    bool loopRunning_ = false;
    bool loopEnded_ = false;
    bool closeRequested_ = false;
    bool connecting_ = false;
    // connectTo succeeded and the loop has not started yet.
    bool loopOwed_ = false;
    std::thread::id loopThread_;
};

} // namespace player
