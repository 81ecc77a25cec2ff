// One joined group: an overlay in which every member sits at a 256-bit ring
// address derived from its peer key. The group keeps the table of members
// it knows, chooses neighbours on the ring (successors, predecessors,
// fingers at halving distances, low-latency and random extras), keeps their
// number in bounds, estimates the group's size and routes messages towards
// a ring address. The host sees it through RtmfpGroupListener.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/CountedRangeSet.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/p2p/RangeSet.h"
#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/Timer.h"
#include "player/net/p2p/UInt256.h"

namespace rtmfp {

class RtmfpCertificate;
class RtmfpInstance;
class RtmfpRecvFlow;
class RtmfpSendFlow;

namespace overlay {

class GroupManager;
class GroupNeighbor;
class MulticastPublisher;
class MulticastReceiver;
class MulticastStream;
class RtmfpGroup;

// What the host is told about a group; every operation has a default.
class RtmfpGroupListener {
public:
    virtual ~RtmfpGroupListener() = default;
    virtual void onNeighborConnected(RtmfpGroup* group, void* context, const UInt256& ringAddress,
                                     const RtmfpCertificate* identity) {
        (void)group, (void)context, (void)ringAddress, (void)identity;
    }
    virtual void onNeighborDisconnected(RtmfpGroup* group, void* context, const UInt256& ringAddress,
                                        const RtmfpCertificate* identity) {
        (void)group, (void)context, (void)ringAddress, (void)identity;
    }
    virtual void onResponsibilityChanged(RtmfpGroup* group, void* context) { (void)group, (void)context; }
    virtual void onRoutedMessage(RtmfpGroup* group, void* context, const UInt256& from, int fromSelf,
                                 const uint8_t* bytes, uint32_t length) {
        (void)group, (void)context, (void)from, (void)fromSelf, (void)bytes, (void)length;
    }
    virtual bool wantsObject(RtmfpGroup* group, void* context, uint64_t index) {
        (void)group, (void)context, (void)index;
        return true;
    }
    virtual void onObjectDenied(RtmfpGroup* group, void* context, uint64_t index) {
        (void)group, (void)context, (void)index;
    }
    // A neighbour asks for an object this member holds; the host answers
    // with writeRequestedObject or denyRequestedObject and the request id.
    // The default denies the request at once.
    virtual void onObjectRequest(RtmfpGroup* group, void* context, uint64_t index, uint32_t requestId);
    virtual bool onObjectReceived(RtmfpGroup* group, void* context, uint64_t index, const uint8_t* bytes,
                                  uint32_t length) {
        (void)group, (void)context, (void)index, (void)bytes, (void)length;
        return true;
    }
    // A posted message new to this member, from a neighbour; true passes
    // it on to the other neighbours. The default passes on messages below
    // 16,385 bytes.
    virtual bool onPosting(RtmfpGroup* group, void* context, const uint8_t* bytes, uint32_t length) {
        (void)group, (void)context, (void)bytes;
        return length < 16385;
    }
    // A stream a neighbour announced; the host may start it (delivery) or
    // close it. Not started, it is still relayed.
    virtual void onStreamOpened(RtmfpGroup* group, void* context, MulticastReceiver* stream) {
        (void)group, (void)context, (void)stream;
    }
    // A whole message of a started stream: its bytes, the index of its
    // first fragment and its fragment count.
    virtual void onStreamMessage(RtmfpGroup* group, MulticastStream* stream, void* streamContext,
                                 const uint8_t* bytes, uint32_t length, uint64_t firstIndex,
                                 uint32_t fragmentCount) {
        (void)group, (void)stream, (void)streamContext, (void)bytes, (void)length, (void)firstIndex,
            (void)fragmentCount;
    }
    virtual void onStreamEnded(RtmfpGroup* group, MulticastStream* stream, void* streamContext,
                               bool timedOut) {
        (void)group, (void)stream, (void)streamContext, (void)timedOut;
    }
    // A stream with a feeder (MulticastStream::setPeerFeed) asks it for a
    // fragment no neighbour could give; true when the ask went out.
    virtual bool onStreamControl(RtmfpGroup* group, MulticastStream* stream, void* streamContext,
                                 uint64_t index) {
        (void)group, (void)stream, (void)streamContext, (void)index;
        return false;
    }
};

// A known member of the group.
class GroupMember : public RefObject {
public:
    static constexpr uint8_t kConnected = 0x01;
    static constexpr uint8_t kHeard = 0x02;
    static constexpr uint8_t kAddedByHost = 0x04;
    static constexpr uint8_t kFromExchange = 0x08;
    static constexpr uint32_t kFirstBackoff = 64;
    static constexpr uint32_t kMaxBackoff = 900;
    static constexpr int kMaxAddresses = 8;

    std::string peerKey;
    UInt256 ringAddress;
    GroupNeighbor* neighbor = nullptr; // not retained: the group's map holds it
    // Encoded addresses (7 or 19 bytes each, origin in the flag byte).
    std::vector<std::string> addresses;
    uint32_t lastHeard = 0;
    uint32_t lastConnected = 0;
    uint32_t lastFailure = 0;
    uint32_t retryBackoff = kFirstBackoff;
    uint8_t flags = 0;
    // Made from a peer exchange and never linked: counts against the
    // group's cap of learned members.
    bool learned = false;

    bool insideBackoff(uint32_t seconds) const {
        return lastFailure != 0 && int32_t(seconds - (lastFailure + retryBackoff)) < 0;
    }
    // Adds an encoded address unless known; at most kMaxAddresses.
    bool addAddress(const std::string& encoded);
};

// One posted message, known by the first 8 bytes of its SHA-256: from a
// neighbour's announcement (not held yet) or whole.
class PostedMessage : public RefObject {
public:
    static constexpr uint8_t kHeld = 0x01;
    static constexpr uint8_t kQueued = 0x02;
    // Held bytes a neighbour brought, counted against the group's budget.
    static constexpr uint8_t kCounted = 0x04;
    static constexpr uint32_t kIdLength = 8;
    static constexpr uint32_t kFetchableMs = 120000;

    PostedMessage(const std::string& id, uint32_t firstSeen);
    ~PostedMessage() override;
    bool isHeld() const { return flags & kHeld; }
    // Neither held, nor being fetched, and first seen less than 120 s ago.
    bool isWorthFetching(uint32_t now) const;
    // The first call keeps a copy.
    void setBytes(const uint8_t* bytes, uint32_t length);
    // Ends a fetch: its timer and its neighbour.
    void endFetch();

    std::string id;
    std::string bytes;
    uint32_t firstSeen;
    Ref<GroupNeighbor> fetchingFrom;
    Ref<Timer> fetchTimer;
    // Not retained: a closing link leaves every set.
    std::set<GroupNeighbor*> holders;
    uint8_t flags = 0;
};

class RtmfpGroup : public RefObject {
public:
    static constexpr int kExact = 0;
    static constexpr int kNearest = 1;
    static constexpr uint32_t kTopologyPeriod = 15000;
    static constexpr uint32_t kMemberPeriod = 16381;
    // Members learned from peer exchanges beyond this are not kept (a
    // setting).
    static constexpr uint32_t kDefaultLearnedMemberCap = 4096;

    RtmfpGroup(GroupManager* manager, const Blob& groupId, const Blob* authKey, RtmfpGroupListener* listener,
               void* listenerContext);
    ~RtmfpGroup() override;

    bool start();
    void close();
    bool isClosed() const { return closed_; }

    int receiveMode() const { return receiveMode_; }
    void setReceiveMode(int mode);
    int neighborCount() const { return int(ring_.size()); }
    double estimatedMemberCount() const;

    // peerId: the far end's 32-byte peer id; how 0 a hint, 1 added by the
    // host, 2 only learned. 1 when the member was found or made.
    int addPeer(const uint8_t* peerId, uint32_t peerIdLength, const NetAddress* const* addresses, int count,
                int how);
    void addBootstrapAddress(const NetAddress& address, int origin);
    int routeToNearest(const UInt256& target, const uint8_t* bytes, uint32_t length, uint32_t lifetime);
    // The same, handing the message only to a link whose address lies on
    // the arc from rangeLow to rangeHigh (clockwise, both ends in); this
    // member stays a candidate by its own arc. The range holds for this hop
    // only: a routed message carries no range.
    int routeToNearest(const UInt256& target, const UInt256& rangeLow, const UInt256& rangeHigh,
                       const uint8_t* bytes, uint32_t length, uint32_t lifetime);
    int sendToNeighbors(int mode, const uint8_t* bytes, uint32_t length, uint32_t lifetime);
    bool acceptJoin(RtmfpRecvFlow* flow, bool addressedToMe);

    // The replication sets.
    void addHaveRange(uint64_t first, uint64_t last);
    void addWantRange(uint64_t first, uint64_t last);
    void removeHaveRange(uint64_t first, uint64_t last);
    void removeWantRange(uint64_t first, uint64_t last);
    const RangeSet& haveSet() const { return haveSet_; }
    const RangeSet& wantSet() const { return wantSet_; }
    RangeSet& inFlightSet() { return inFlightSet_; }
    // 0 lowest index first, 1 highest first, 2 rarest first.
    static constexpr int kLowestFirst = 0;
    static constexpr int kHighestFirst = 1;
    static constexpr int kRarestFirst = 2;
    static constexpr uint32_t kRarityRefreshMs = 10000;
    int replicationStrategy() const { return replicationStrategy_; }
    void setReplicationStrategy(int strategy) {
        if (strategy >= kLowestFirst && strategy <= kRarestFirst) replicationStrategy_ = strategy;
    }

    // From the links.
    void onNeighborConnected(GroupNeighbor* neighbor);
    void onNeighborClosed(GroupNeighbor* neighbor, bool wasActive, const RtmfpCertificate* identity);
    void onPeerExchangeSeen();
    void recomputeResponsibility();
    GroupMember* findMember(const std::string& peerKey, bool create, bool learned = false);
    bool touch(GroupMember* member, uint32_t seconds);
    // The desired members for target (the topology uses the local address
    // and connectedOnly false).
    void selectDesired(const UInt256& target, std::vector<GroupMember*>& out, bool connectedOnly);
    void runConnectStep();
    void runTopology();
    void runMemberTimer();
    // A request on a link is answered by the host; the object's index.
    void onObjectArrived(GroupNeighbor* from, uint64_t index, const uint8_t* bytes, uint32_t length);
    void onObjectDenied(GroupNeighbor* from, uint64_t index);
    void onObjectRequested(GroupNeighbor* from, uint64_t index);
    // Answers of the host; unknown (or already answered) ids are ignored.
    bool writeRequestedObject(uint32_t requestId, const uint8_t* bytes, uint32_t length);
    bool denyRequestedObject(uint32_t requestId);
    size_t pendingRequestCount() const { return pendingRequests_.size(); }
    // A closing link's requests go unanswered.
    void dropRequestsOf(GroupNeighbor* neighbor);
    // Closed links still waiting for objects; closing the group ends them.
    void beginLinger(GroupNeighbor* neighbor);
    void endLinger(GroupNeighbor* neighbor);
    // The next index to ask of a link, or false.
    bool chooseRequest(GroupNeighbor* neighbor, uint64_t* index);

    // Posting: false when closed or for null bytes with a length.
    static constexpr uint32_t kPostingBatchDelay = 350;
    static constexpr uint32_t kPostingJitter = 100;
    static constexpr uint32_t kPostingLifetime = 300000;
    static constexpr uint32_t kDefaultPostingCap = 65536;
    static constexpr uint64_t kDefaultPostingByteCap = uint64_t(64) << 20;
    bool post(const uint8_t* bytes, uint32_t length, bool localOnly);
    bool onPostingReceived(const uint8_t* bytes, uint32_t length, GroupNeighbor* from);
    // The record of an id; a new one (when create) unless the cap is
    // reached (when capped), which counts it in untrackedPostings.
    PostedMessage* findPosting(const std::string& id, bool create, bool capped = true);
    void queueFetch(PostedMessage* message);
    void runFetchPass();
    void runForwardPass();
    size_t postingCount() const { return postings_.size(); }
    bool forwardTimerRunning() const { return forwardTimer_.armed; }
    // Message ids of bytes: the first 8 bytes of their SHA-256.
    std::string postingId(const uint8_t* bytes, uint32_t length) const;

    // Streams, by key. A new publisher under 32 random bytes, its options
    // carrying the description; null when closed.
    // configure, when given, sets the publisher up before its options are
    // written.
    MulticastPublisher* publishStream(const uint8_t* description, uint32_t length,
                                      void (*configure)(MulticastPublisher*, const void*) = nullptr,
                                      const void* settings = nullptr);
    // The stream a neighbour's options name: the known one, or a new
    // receiver offered to the host; null when the options do not parse.
    MulticastStream* onStreamAnnounced(const uint8_t* options, uint32_t length);
    // The stream of a key: the known one, or a new record that knows only
    // its key. It relays at once and is offered to the listener when a
    // neighbour's options for the key (with a description) arrive. Null
    // for an empty key or a closed group.
    MulticastStream* lookupStreamByKey(const uint8_t* key, uint32_t length);
    MulticastStream* findStream(const std::string& key) const;
    void removeStream(MulticastStream* stream, const std::string& key);
    const std::map<std::string, Ref<MulticastStream>>& streams() const { return streams_; }

    // Traffic rates, bytes a second summed over the links.
    double postingSendDataRate() const;
    double postingSendControlRate() const;
    double postingReceiveDataRate() const;
    double postingReceiveControlRate() const;
    double routingSendRate() const;
    double routingReceiveRate() const;
    double replicationSendRate() const;
    double replicationReceiveRate() const;

    GroupManager* manager() const { return manager_; }
    RtmfpInstance* instance() const;
    RtmfpGroupListener* listener() const { return listener_; }
    void* listenerContext() const { return listenerContext_; }
    const Blob& groupId() const { return groupId_; }
    const Blob* authKey() const { return authKey_; }
    const UInt256& localRingAddress() const;
    const UInt256& responsibleFrom() const { return responsibleFrom_; }
    const UInt256& responsibleTo() const { return responsibleTo_; }
    const std::vector<GroupNeighbor*>& ring() const { return ring_; }
    const std::map<std::string, Ref<GroupNeighbor>>& neighbors() const { return neighbors_; }
    const std::map<std::string, Ref<GroupMember>>& members() const { return members_; }
    const std::vector<std::string>& bootstrapAddresses() const { return bootstrap_; }
    GroupNeighbor* neighborFor(const std::string& peerKey) const;
    bool tooManyNeighbors() const { return tooManyNeighbors_; }
    uint32_t seconds() const;

    uint32_t memberLifetime = 3600000;
    int randomExtras = 6;
    bool connectToAll = false;
    uint32_t learnedMemberCap = kDefaultLearnedMemberCap;
    // Members an exchange named beyond the cap.
    uint64_t droppedMembers = 0;
    uint32_t exchangesSeen = 0;
    // Posting records beyond this are not made (a setting); the ids not
    // tracked are counted.
    uint32_t postingCap = kDefaultPostingCap;
    // The bytes of neighbours' messages held at once (a setting): a new
    // message past them is not tracked either, and counted the same way.
    uint64_t postingByteCap = kDefaultPostingByteCap;
    uint64_t untrackedPostings = 0;
    uint64_t heldPostingBytes() const { return heldPostingBytes_; }

private:
    static void onTopologyTimer(Timer* timer, uint32_t now, void* group);
    static void onMemberTimer(Timer* timer, uint32_t now, void* group);
    GroupNeighbor* makeNeighbor(const std::string& peerKey);
    void shutdown();
    void forget(GroupMember* member);
    void removeMember(GroupMember* member);

    GroupManager* manager_;
    RtmfpGroupListener* listener_;
    void* listenerContext_;
    Blob groupId_;
    Ref<Blob> authKey_;
    std::map<std::string, Ref<GroupNeighbor>> neighbors_;
    std::map<std::string, Ref<GroupMember>> members_;
    std::vector<GroupNeighbor*> ring_; // in neighbors_
    std::vector<std::string> bootstrap_;
    uint32_t lastTopologyRun_ = 0;
    uint32_t learnedMembers_ = 0;
    bool closed_ = false;
    bool tooManyNeighbors_ = false;
    int receiveMode_ = kNearest;
    UInt256 responsibleFrom_;
    UInt256 responsibleTo_;
    RangeSet wantSet_;
    RangeSet haveSet_;
    RangeSet inFlightSet_;
    int replicationStrategy_ = kLowestFirst;
    struct PendingRequest {
        Ref<GroupNeighbor> from;
        uint64_t index;
    };
    std::map<uint32_t, PendingRequest> pendingRequests_;
    uint32_t nextRequestId_ = 1;
    CountedRangeSet rarity_;
    uint32_t rarityRefreshed_ = 0;
    bool rarityKnown_ = false;
    Ref<Timer> topologyTimer_;
    Ref<Timer> memberTimer_;

    // A one-shot timer made on first use and re-armed after.
    struct OneShot {
        Ref<Timer> timer;
        bool armed = false;
    };
    void arm(OneShot& shot, uint32_t delay, TimerCallback callback);
    static void disarm(OneShot& shot);
    void dropPostingState(GroupNeighbor* neighbor);
    void shutdownPosting();
    void expirePostings();
    uint32_t forwardDelay();
    std::map<std::string, Ref<PostedMessage>> postings_;
    uint64_t heldPostingBytes_ = 0; // of the records marked kCounted
    std::deque<Ref<PostedMessage>> fetchQueue_;
    std::deque<Ref<PostedMessage>> postingAges_; // first seen first
    std::vector<GroupNeighbor*> fetchOrder_;     // active links
    std::vector<GroupNeighbor*> forwardOrder_;   // active links
    std::vector<Ref<GroupNeighbor>> lingering_;
    std::map<std::string, Ref<MulticastStream>> streams_;
    OneShot fetchTimer_;
    OneShot forwardTimer_;
    OneShot expiryTimer_;
};

} // namespace overlay
} // namespace rtmfp
