// The groups of one connection: every NetGroup, or NetStream opened on a
// group, is one GroupHandle on the Group its specifier names. The Group
// sits between the group core (player/net/rtmfp/overlay) and its handles:
// it turns the core's reports into handle events (replaying what a new
// handle has not seen) and keeps the group's neighbours and streams by
// name. Handles check their own permissions before asking the core.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/Timer.h"
#include "player/net/p2p/UInt256.h"
#include "player/net/rtmfp/RtmfpPlatform.h"
#include "player/net/rtmfp/groups/GroupSpecifier.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"

namespace rtmfp {

class AesCipher;
class NetAddress;
class RateMeter;
class RtmfpInstance;
class RtmfpRecvFlow;
class RtmfpSendFlow;
struct MessageLimits;

namespace overlay {
class MulticastPublisher;
class MulticastStream;
} // namespace overlay

namespace groups {

class Group;
class GroupHandle;
class GroupManager;

// The player's sockets for the IP multicast addresses of groups. Every
// datagram that reaches a joined socket goes to the manager's
// receiveLanDatagram with the index given at join.
class MulticastSocketProvider {
public:
    virtual ~MulticastSocketProvider() = default;
    // A socket bound to the group address's port and joined to it
    // (source-specific with a source): its id, negative on failure.
    virtual int join(GroupManager* manager, void* context, const NetAddress& group, const NetAddress* source,
                     int index) = 0;
    virtual void leave(GroupManager* manager, void* context, int socketId) = 0;
    // Sent from the connection's own socket of the address's family.
    virtual void send(GroupManager* manager, void* context, const uint8_t* bytes, uint32_t length,
                      const NetAddress& group) = 0;
};

// What a handle's owner hears; every call has the handle and its data
// word first, and does nothing in the base.
class GroupListener {
public:
    virtual ~GroupListener() = default;
    virtual void onNeighborConnect(GroupHandle*, void*, const std::string& groupAddress,
                                   const std::string& peerId) {
        (void)groupAddress, (void)peerId;
    }
    virtual void onNeighborDisconnect(GroupHandle*, void*, const std::string& groupAddress,
                                      const std::string& peerId) {
        (void)groupAddress, (void)peerId;
    }
    virtual void onLocalCoverageNotify(GroupHandle*, void*) {}
    virtual void onPublishNotify(GroupHandle*, void*, const std::string& name) { (void)name; }
    virtual void onUnpublishNotify(GroupHandle*, void*, const std::string& name) { (void)name; }
    virtual void onStreamMessage(GroupHandle*, void*, const uint8_t* bytes, uint32_t length,
                                 uint64_t firstIndex, uint32_t fragments) {
        (void)bytes, (void)length, (void)firstIndex, (void)fragments;
    }
    virtual void onStreamStart(GroupHandle*, void*) {}
    virtual void onPostingNotify(GroupHandle*, void*, const uint8_t* bytes, uint32_t length) {
        (void)bytes, (void)length;
    }
    virtual void onSendToNotify(GroupHandle*, void*, const std::string& from, bool fromLocal,
                                const uint8_t* bytes, uint32_t length) {
        (void)from, (void)fromLocal, (void)bytes, (void)length;
    }
    virtual void onFetchSendNotify(GroupHandle*, void*, uint64_t index) { (void)index; }
    virtual void onFetchFailed(GroupHandle*, void*, uint64_t index) { (void)index; }
    virtual void onReplicationRequest(GroupHandle*, void*, uint64_t index, uint32_t requestId) {
        (void)index, (void)requestId;
    }
    virtual void onFetchResult(GroupHandle*, void*, uint64_t index, const uint8_t* bytes, uint32_t length) {
        (void)index, (void)bytes, (void)length;
    }
};

// Reads a group address text: hexadecimal digits fill 32 bytes from the
// first, high nibble first, stopping after the 32nd byte; an empty text
// is all zeros; any other character, or no text, fails.
bool parseGroupAddress(const char* text, UInt256* out);
std::string groupAddressText(const UInt256& address);

// The multicast figures of a handle's current stream: rates in bytes a
// second, counts of bytes and fragments. The server and IP multicast
// figures stay 0 while no feeder or group datagram carries the stream.
struct MulticastStreamInfo {
    double sendDataRate = 0, sendControlRate = 0, receiveDataRate = 0, receiveControlRate = 0;
    uint64_t bytesPushedToPeers = 0, fragmentsPushedToPeers = 0;
    uint64_t bytesRequestedByPeers = 0, fragmentsRequestedByPeers = 0;
    uint64_t bytesPushedFromPeers = 0, fragmentsPushedFromPeers = 0;
    uint64_t bytesRequestedFromPeers = 0, fragmentsRequestedFromPeers = 0;
    double sendControlRateToServer = 0, receiveDataRateFromServer = 0;
    uint64_t bytesFromServer = 0, fragmentsFromServer = 0;
    double receiveDataRateFromIpMulticast = 0;
    uint64_t bytesFromIpMulticast = 0, fragmentsFromIpMulticast = 0;
};

struct NeighborRecord {
    std::string groupAddress; // 64 lower-case digits
    std::string peerId;       // 64 lower-case digits
};

class GroupHandle : public RefObject {
public:
    static constexpr uint8_t kOpen = 0x01;
    static constexpr uint8_t kReplayed = 0x02;
    static constexpr uint8_t kStartPending = 0x04;
    static constexpr uint8_t kMayPublish = 0x08;
    static constexpr uint8_t kMayPost = 0x10;
    static constexpr uint8_t kRouting = 0x20;
    static constexpr uint8_t kReplication = 0x40;
    // A published stream's silence limit and keepalive interval.
    static constexpr uint32_t kPublishAvailabilityMs = 300000;
    static constexpr uint32_t kPublishKeepaliveMs = 60000;

    GroupHandle(Group* group, void* data, GroupListener* listener, uint8_t flags);
    ~GroupHandle() override;

    bool isOpen() const { return flags_ & kOpen; }
    uint8_t flags() const { return flags_; }
    Group* group() const { return group_; }
    void* data() const { return data_; }
    void closeHandle();
    void stopPublishing();
    int playStream(const char* name);
    int publishStream(const char* name);
    int writeToStream(const uint8_t* bytes, uint32_t length);
    int postToGroup(const uint8_t* bytes, uint32_t length, bool localOnly);
    int sendToNearest(const uint8_t* bytes, uint32_t length, const char* address, const char* rangeStart,
                      const char* rangeEnd);
    int sendToNeighbors(const uint8_t* bytes, uint32_t length, int mode);
    int convertPeerIdToGroupAddress(const char* peerIdText, UInt256* out) const;
    // A peer to meet (asMember: mode 1) or to record (mode 0) through the
    // server; 0 for a text that is not a peer id, or without a server.
    int addPeerHint(const char* peerIdText, bool asMember);
    std::string localCoverageFrom() const;
    std::string localCoverageTo() const;
    int updateHaveObjects(uint64_t first, uint64_t last, bool add);
    int updateWantObjects(uint64_t first, uint64_t last, bool add);
    int writeRequestedObject(uint32_t requestId, const uint8_t* bytes, uint32_t length);
    int denyRequestedObject(uint32_t requestId);
    overlay::MulticastPublisher* publishedStream() const { return publish_; }
    overlay::MulticastStream* playedStream() const { return play_; }
    // The stream publishing, else the one playing, else none.
    overlay::MulticastStream* currentStream() const;
    // 1 with a current stream (its figures filled in when asked), else 0.
    int getMulticastInfo(MulticastStreamInfo* info) const;
    const std::string& requestedName() const { return requestedName_; }

    // Multicast settings, applied to the current stream.
    uint32_t pushNeighborLimit = 4;
    uint32_t windowDuration = 8000;
    uint32_t relayMargin = 2000;
    uint32_t availabilityUpdatePeriod = 100;
    uint32_t fetchPeriod = 2500;
    bool availabilitySendToAll = false;
    void applySettings(overlay::MulticastStream* stream) const;

    // From the group. The replay runs from a 0 ms timer after the join,
    // unless an event brings it first.
    void scheduleReplay();
    void replay();
    void neighborConnected(const NeighborRecord& record);
    void published(const std::string& name);
    bool attachStream(overlay::MulticastStream* stream, const std::string& name);
    void deliverStreamMessage(overlay::MulticastStream* stream, const uint8_t* bytes, uint32_t length,
                              uint64_t firstIndex, uint32_t fragments);
    void streamRemoved(overlay::MulticastStream* stream);
    GroupListener* listener() const { return listener_; }

private:
    static void onIdle(Timer* timer, uint32_t now, void* handle);
    void dropPlayStream();
    Ref<Group> group_;
    void* data_;
    GroupListener* listener_;
    Ref<overlay::MulticastPublisher> publish_;
    Ref<overlay::MulticastStream> play_;
    std::string requestedName_;
    Ref<Timer> idleTimer_;
    Ref<Timer> replayTimer_;
    uint8_t flags_;
};

// What a member took of a stream over IP multicast: chunks, bytes and their
// rate.
struct StreamProgress {
    explicit StreamProgress(uint32_t now);
    ~StreamProgress();
    StreamProgress(const StreamProgress&) = delete;
    StreamProgress& operator=(const StreamProgress&) = delete;
    void add(uint32_t length, uint32_t now);
    Ref<RateMeter> rate;
    uint64_t chunks = 0;
    uint64_t bytes = 0;
};

// One stream data flow a peer feeds a stream of the group on, and the feed
// control flow back to that peer (opened on first need).
class StreamFeeder : public RefObject {
public:
    // Data flow messages.
    static constexpr uint64_t kFragment = 32;
    static constexpr uint64_t kAvailable = 34;
    static constexpr uint8_t kReport = 37;
    // Control flow messages.
    static constexpr uint8_t kAsk = 43;
    static constexpr uint8_t kHeld = 45;
    // How long an ask of the feeder waits for its fragment.
    static constexpr uint32_t kPeerFeedMs = 2000;

    StreamFeeder(Group* group, overlay::MulticastStream* stream, RtmfpRecvFlow* dataFlow);
    ~StreamFeeder() override;
    void onMessage(const uint8_t* bytes, uint32_t length);
    // Messages of the stream delivered to the group.
    void onDelivered(uint64_t first, uint32_t count, uint32_t length);
    bool sendReport();
    // Asks the feeder for a fragment (43 with its index); false when the
    // control flow cannot carry it.
    bool ask(uint64_t index);
    // The data flow goes; a control flow gets a last report and goes.
    void close();

    Ref<overlay::MulticastStream> stream;
    Ref<RtmfpRecvFlow> dataFlow;
    Ref<RtmfpSendFlow> controlFlow;
    bool controlFailed = false;
    uint64_t highest = 0, fragments = 0, deliveredBytes = 0;
    // Fragment messages the stream took without an answer, and their bytes.
    uint64_t messages = 0, bytes = 0;

private:
    bool openControl();
    bool writeControl(const uint8_t* bytes, uint32_t length, const MessageLimits* limits = nullptr);
    Group* group_; // the group closes its feeders before it goes
    bool closed_ = false;
};

// Also the listener of the group's server channel: the server's answering
// flow names peers to meet (11: hint them now; 27: only record them).
class Group : public RefObject, public overlay::RtmfpGroupListener, public RtmfpListener {
public:
    static constexpr uint8_t kClosing = 0x01;
    static constexpr uint8_t kRouting = 0x02;
    static constexpr uint8_t kMulticast = 0x04;
    static constexpr uint8_t kReplication = 0x08;
    static constexpr uint8_t kPosting = 0x10;
    static constexpr uint8_t kMemberUpdates = 0x20;

    Group(GroupManager* manager, const std::string& keyText, const GroupSpecifierInfo& info,
          const std::string& specifierText);
    ~Group() override;

    bool isClosing() const { return flags_ & kClosing; }
    uint8_t flags() const { return flags_; }
    overlay::RtmfpGroup* core() const { return core_; }
    GroupManager* manager() const { return manager_; }
    const std::string& keyText() const { return keyText_; }
    const std::vector<Ref<GroupHandle>>& handles() const { return handles_; }
    const std::vector<NeighborRecord>& neighbors() const { return neighbors_; }
    const std::map<std::string, std::set<Ref<overlay::MulticastStream>>>& streamsByName() const {
        return byName_;
    }
    const std::vector<MulticastAddressEntry>& multicastAddresses() const { return addresses_; }
    void addMulticastAddresses(const std::vector<MulticastAddressEntry>& entries);
    void addHandle(GroupHandle* handle);
    void removeHandle(GroupHandle* handle);
    void waitForStream(GroupHandle* handle);
    void stopWaiting(GroupHandle* handle);
    void close();
    bool attachCore(overlay::RtmfpGroup* core);
    // A stream this member publishes, under its name.
    void registerStream(overlay::MulticastStream* stream, const std::string& name);
    void unregisterStream(overlay::MulticastStream* stream);
    std::string specifierText;

    // The core's reports.
    void onNeighborConnected(overlay::RtmfpGroup*, void*, const UInt256& ringAddress,
                             const RtmfpCertificate* identity) override;
    void onNeighborDisconnected(overlay::RtmfpGroup*, void*, const UInt256& ringAddress,
                                const RtmfpCertificate* identity) override;
    void onResponsibilityChanged(overlay::RtmfpGroup*, void*) override;
    void onRoutedMessage(overlay::RtmfpGroup*, void*, const UInt256& from, int fromSelf, const uint8_t* bytes,
                         uint32_t length) override;
    bool wantsObject(overlay::RtmfpGroup*, void*, uint64_t index) override;
    void onObjectDenied(overlay::RtmfpGroup*, void*, uint64_t index) override;
    void onObjectRequest(overlay::RtmfpGroup*, void*, uint64_t index, uint32_t requestId) override;
    bool onObjectReceived(overlay::RtmfpGroup*, void*, uint64_t index, const uint8_t* bytes,
                          uint32_t length) override;
    bool onPosting(overlay::RtmfpGroup*, void*, const uint8_t* bytes, uint32_t length) override;
    void onStreamOpened(overlay::RtmfpGroup*, void*, overlay::MulticastReceiver* stream) override;
    void onStreamMessage(overlay::RtmfpGroup*, overlay::MulticastStream* stream, void*, const uint8_t* bytes,
                         uint32_t length, uint64_t firstIndex, uint32_t fragments) override;
    void onStreamEnded(overlay::RtmfpGroup*, overlay::MulticastStream* stream, void*, bool timedOut) override;
    bool onStreamControl(overlay::RtmfpGroup*, overlay::MulticastStream* stream, void*,
                         uint64_t index) override;

    // The server channel: a group control flow in the server's session
    // whose first message names the group key.
    bool openServerChannel(const uint8_t (&key)[32]);
    RtmfpSendFlow* serverChannel() const { return serverChannel_; }
    // Through the server: the peer with the server's address as its first;
    // mode 0 and 1 meet it, 2 only records it. False without a server.
    bool registerPeerHint(const uint8_t* peerId, uint32_t length, int mode);

    // ---- IP multicast datagrams
    // Datagrams are AES-128-CBC (zero IV, the first 16 bytes of h) behind
    // the first 8 bytes of an HMAC-SHA-256 under the specifier's prefix,
    // 8 to 8,192 bytes; the MAC is checked (in constant time) before any
    // decryption.
    static constexpr uint32_t kDatagramLimit = 8192;
    static constexpr uint32_t kMacLength = 8;
    void setDatagramKeys(const GroupIdentity& identity);
    // Protects plaintext (options; padded here) into the group's buffer;
    // its length, 0 when it does not fit.
    uint32_t sealDatagram(const uint8_t* plaintext, uint32_t length);
    const uint8_t* datagramBuffer() const { return datagram_.data(); }
    // A datagram from one of the group's addresses.
    void receiveDatagram(const uint8_t* bytes, uint32_t length, const NetAddress& source);
    void sendAnnouncement();
    Timer* announceTimer() const { return announceTimer_; }
    int announceCounter() const { return announceCounter_; }
    int suppressionCounter() const { return suppression_; }
    uint32_t learnedPeers() const { return learnedPeers_; }
    uint32_t droppedAnnouncements() const { return droppedAnnouncements_; }
    uint32_t ownAnnouncementsSeen() const { return ownAnnouncementsSeen_; }
    // Datagrams whose MAC held and that were decrypted.
    uint32_t datagramsTaken() const { return datagramsTaken_; }
    // The stream keys a specifier names (option 33), handed to the core
    // from a 0 ms timer: each becomes a stream record that relays before
    // any neighbour has named the stream.
    void queueStreamKeys(const std::set<std::string>& keys);
    size_t queuedStreamKeys() const { return streamKeys_.size(); }
    void onIncomingFlow(RtmfpRecvFlow* flow) override;
    void onFlowMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length, uint64_t,
                       uint32_t) override;
    void onRecvFlowClosed(RtmfpRecvFlow* flow, void* context, int error) override;
    void onSendFlowClosed(RtmfpSendFlow* flow, void* context, int exceptionCode) override;
    int onSendFlowWritable(RtmfpSendFlow*, void*) override { return 0; }
    uint32_t serverHints = 0;

    // ---- Streams fed by a peer
    static constexpr uint32_t kFeedBuffer = 130048;
    const StreamProgress* progressOf(const overlay::MulticastStream* stream) const;
    StreamFeeder* feederOf(const overlay::MulticastStream* stream) const;
    size_t pendingDataFlows() const { return pendingData_.size(); }

private:
    // The handles, held for a walk that may close some.
    std::vector<Ref<GroupHandle>> openHandles() const;
    void streamGone(overlay::MulticastStream* stream);
    void drainStreamKeys();
    void rescheduleAnnouncement(uint32_t delay);
    void takeDataFlow(RtmfpRecvFlow* flow);
    // True when the flow was a feed's.
    bool onFeedMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, uint32_t length);
    bool onFeedFlowClosed(RtmfpRecvFlow* flow);
    // A feeder's control flow went: its stream asks it nothing more.
    bool onFeedControlClosed(RtmfpSendFlow* flow);
    void dropFeeder(overlay::MulticastStream* stream);
    void closeFeeders();
    void leaveAddresses();
    // Whether another member announcement from this source may be taken
    // this second.
    bool takeAnnouncementFrom(const NetAddress& source);

    GroupManager* manager_; // closes its groups before it goes
    std::string keyText_;
    Ref<overlay::RtmfpGroup> core_;
    std::vector<Ref<GroupHandle>> handles_;
    std::vector<GroupHandle*> waiting_; // in handles_
    std::vector<NeighborRecord> neighbors_;
    std::map<std::string, std::set<Ref<overlay::MulticastStream>>> byName_;
    std::vector<MulticastAddressEntry> addresses_;
    Ref<RtmfpSendFlow> serverChannel_;
    std::vector<Ref<RtmfpRecvFlow>> serverFlows_; // the server's answers
    std::vector<std::string> streamKeys_;
    Ref<Timer> streamKeyTimer_;
    // The datagram keys and the one buffer of the group's datagrams.
    Ref<AesCipher> encrypt_;
    Ref<AesCipher> decrypt_;
    std::string macKey_;
    bool keyed_ = false;
    std::vector<uint8_t> datagram_;
    Ref<Timer> announceTimer_;
    int announceCounter_ = 0;
    int suppression_ = 0;
    uint32_t learnedPeers_ = 0;
    uint32_t droppedAnnouncements_ = 0;
    uint32_t ownAnnouncementsSeen_ = 0;
    uint32_t datagramsTaken_ = 0;
    // Announcements taken from each source address in its current second.
    struct SourceWindow {
        uint32_t start = 0;
        uint32_t count = 0;
    };
    std::map<std::string, SourceWindow> sources_;
    std::vector<Ref<RtmfpRecvFlow>> pendingData_;
    std::map<overlay::MulticastStream*, Ref<StreamFeeder>> feeders_;
    std::map<overlay::MulticastStream*, StreamProgress*> progress_; // owned
    uint64_t version_ = 1;
    uint8_t flags_ = 0;
};

class GroupManager : public RefObject {
public:
    static constexpr uint32_t kRecordAge = 360000;
    explicit GroupManager(RtmfpInstance* instance);
    ~GroupManager() override;

    // A new handle on the group the specifier names (made when missing),
    // or null. The group holds the handle.
    GroupHandle* joinGroup(const char* specifier, void* data, GroupListener* listener);
    void closeGroup(Group* group);
    void closeAllGroups();
    RtmfpInstance* instance() const { return instance_; }
    Group* groupFor(const std::string& keyText) const;
    size_t groupCount() const { return groups_.size(); }
    // The connection's flow to its server (none: serverless); its session
    // leads to the server.
    void setServerFlow(RtmfpSendFlow* flow, RtmfpRecvFlow* serverReturn);
    RtmfpSendFlow* serverFlow() const { return serverFlow_; }
    RtmfpRecvFlow* serverReturn() const { return serverReturn_; }
    // The server's address, when there is a server flow.
    bool serverAddress(NetAddress* out) const;

    // The player's multicast sockets (none: entries are kept, nothing is
    // opened or sent).
    void setMulticastSocketProvider(MulticastSocketProvider* provider, void* context) {
        provider_ = provider;
        providerContext_ = context;
    }
    MulticastSocketProvider* multicastSocketProvider() const { return provider_; }
    void* multicastSocketContext() const { return providerContext_; }
    // An entry of a group gets an index above 0 (and its socket); leaving
    // frees both.
    int registerAddress(Group* group, MulticastAddressEntry& entry);
    void unregisterAddress(Group* group, MulticastAddressEntry& entry);
    // A datagram from the socket of the entry with this index; an unknown
    // index drops it.
    void receiveLanDatagram(const uint8_t* bytes, uint32_t length, const NetAddress& source, int index);
    // Member announcements taken from one source address a second, at
    // most; the others are dropped.
    uint32_t announcementsPerSecond = 10;
    // Four bytes of the crypto adapter's secure generator.
    uint32_t randomWord() const;

private:
    RtmfpInstance* instance_;
    Ref<RtmfpSendFlow> serverFlow_;
    Ref<RtmfpRecvFlow> serverReturn_;
    std::map<std::string, Ref<Group>> groups_;
    MulticastSocketProvider* provider_ = nullptr;
    void* providerContext_ = nullptr;
    std::map<int, Group*> addressIndex_;
    int nextAddressIndex_ = 1;
};

} // namespace groups
} // namespace rtmfp
