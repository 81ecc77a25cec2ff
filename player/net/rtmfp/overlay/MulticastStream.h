// A stream carried through a group: numbered fragments that members relay
// to each other. The base keeps the fragment window, tells neighbours what
// it holds (availability), asks them to push classes of indices, fetches
// what is missing and counts the traffic; one StreamPeer per neighbour
// carries the exchange over a control flow and a data flow each way. The
// publisher cuts messages into fragments; the receiver learns the stream's
// options from a neighbour, reassembles messages and hands them over.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "player/net/p2p/RangeSet.h"
#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/Timer.h"

namespace rtmfp {

class RtmfpRecvFlow;
class RtmfpSendFlow;

namespace overlay {

class GroupNeighbor;
class MulticastStream;
class RtmfpGroup;

class StreamPeer : public RefObject {
public:
    StreamPeer(MulticastStream* stream, GroupNeighbor* neighbor);
    ~StreamPeer() override;
    bool open();
    void close();
    bool writeControl(const uint8_t* bytes, uint32_t length, uint32_t lifetime);
    bool writeData(const uint8_t* bytes, uint32_t length, uint32_t lifetime);
    void takeControlIn(RtmfpRecvFlow* flow);
    void takeDataIn(RtmfpRecvFlow* flow);
    void onControlMessage(const uint8_t* bytes, uint32_t length);
    void onDataMessage(const uint8_t* bytes, uint32_t length);
    uint32_t rtt() const;
    uint32_t retransmitTimeout() const;
    bool wantsPushed(uint64_t index) const;

    MulticastStream* stream;
    Ref<GroupNeighbor> neighbor;
    Ref<RtmfpSendFlow> controlOut;
    Ref<RtmfpRecvFlow> controlIn;
    Ref<RtmfpSendFlow> dataOut;
    Ref<RtmfpRecvFlow> dataIn;
    std::vector<bool> wantsPushedBits; // the peer's 0x23
    uint8_t pushMask = 0;              // what we asked of the peer
    uint64_t windowStart = 0;          // the peer's 0x2A
    RangeSet theirHeld;                // the peer's 0x22
    uint64_t lastAnnounced = 0;
    bool closed = false;
};

struct StreamFragment {
    uint8_t flags = 0;
    uint64_t index = 0;
    uint32_t extra = 0;
    bool hasData = false;
    std::string data;
    std::set<StreamPeer*> holders;
    uint32_t created = 0;
    StreamPeer* fetchPeer = nullptr;
    uint32_t fetchDeadline = 0;
    std::set<StreamPeer*> askedFrom;
    bool gaveUp = false;
    // Announced by the stream's feeder (availability without a peer), and
    // asked of it once no neighbour could give it.
    bool feederHolds = false;
    bool askedFeeder = false;
};

class MulticastStream : public RefObject {
public:
    // Fragment flags.
    static constexpr uint8_t kFirst = 0x20;
    static constexpr uint8_t kMore = 0x10;
    static constexpr uint8_t kKeepalive = 0x02;
    static constexpr uint8_t kEnd = 0x01;
    // Peer messages.
    static constexpr uint8_t kOptions = 0x21;
    static constexpr uint8_t kAvailability = 0x22;
    static constexpr uint8_t kPushRequest = 0x23;
    static constexpr uint8_t kWindowStart = 0x2A;
    static constexpr uint8_t kFetch = 0x2B;
    static constexpr uint32_t kAvailabilitySpan = 8192;
    static constexpr uint64_t kKeptSpan = 32768;
    // An announcement or fragment this far above the highest index seen is
    // not taken.
    static constexpr uint64_t kLargestJump = 65536;
    static constexpr uint32_t kIdleCloseMs = 900000;
    static constexpr uint32_t kQualityWindow = 5000;

    explicit MulticastStream(RtmfpGroup* group);
    ~MulticastStream() override;

    virtual bool isPublisher() const { return false; }
    virtual void onPeerAvailability(StreamPeer* peer, const RangeSet& ranges);
    virtual void deliver(StreamFragment* fragment) { (void)fragment; }

    void announce();
    void onNeighborAdded(GroupNeighbor* neighbor);
    void onNeighborRemoved(GroupNeighbor* neighbor);
    void close();
    // 0 stored, 1 duplicate, -1 refused.
    int onFragment(StreamPeer* peer, uint8_t flags, uint64_t index, uint32_t extra, const uint8_t* bytes,
                   uint32_t length);
    StreamFragment* findFragment(uint64_t index, bool create);
    StreamPeer* peerOf(GroupNeighbor* neighbor) const;
    // A 0x22 message for this peer, or false when nothing new.
    bool sendAvailability(StreamPeer* peer);
    void sendPushMask(StreamPeer* peer);
    void onFetchRequest(StreamPeer* peer, uint64_t index);
    bool sendFragment(StreamPeer* peer, const StreamFragment* fragment, uint32_t lifetime);
    void peerClosed(StreamPeer* peer);
    // Moves delivery to index, calling deliver before and after each step.
    void advanceTo(uint64_t index);

    // Settings; each answers whether the stream is closed.
    bool setWindowDuration(uint32_t ms);
    bool setRelayMargin(uint32_t ms);
    bool setStreamTimeout(uint32_t ms);
    bool setAvailabilityUpdatePeriod(uint32_t ms);
    bool setFetchPeriod(uint32_t ms);
    bool setPushNeighborLimit(uint32_t limit);
    bool setAvailabilitySendToAll(bool all);
    // How long the stream stays without hearing from its source (at most
    // 450,000 ms; 0 without a limit). A publisher announces it as its
    // receivers' timeout; a receiver given it keeps it over the timeout a
    // neighbour's options announce.
    bool setAvailability(uint32_t ms);
    // With a feeder (a peer outside the group feeding the stream), a
    // fragment the feeder announced and no neighbour could give is asked
    // of the feeder once (the group listener's onStreamControl with its
    // index), and its answer awaited this long; 0: no feeder to ask.
    void setPeerFeed(uint32_t ms) { peerFeed_ = ms; }
    uint32_t peerFeed() const { return peerFeed_; }

    RtmfpGroup* group() const { return group_; }
    void* context() const { return context_; }
    void setContext(void* context) { context_ = context; }
    const std::string& streamKey() const { return streamKey_; }
    const std::string& optionsBlob() const { return optionsBlob_; }
    bool isClosed() const { return closed_; }
    uint64_t nextIndex() const { return nextIndex_; }
    uint64_t highestSeen() const { return highestSeen_; }
    const RangeSet& held() const { return held_; }
    size_t fragmentCount() const { return fragments_.size(); }
    const std::map<uint64_t, StreamFragment*>& fragments() const { return fragments_; }
    const std::map<GroupNeighbor*, Ref<StreamPeer>>& peers() const { return peers_; }
    uint32_t windowDuration() const { return windowDuration_; }
    uint32_t streamTimeout() const { return streamTimeout_; }
    uint32_t pushNeighborLimit() const { return pushNeighborLimit_; }
    int duplicates() const { return duplicates_; }
    bool isDelivering() const { return delivering_; }
    void startPushAsk();
    // Rates of the peers' flows, bytes a second.
    double dataSendRate() const;
    double controlSendRate() const;
    double dataReceiveRate() const;
    double controlReceiveRate() const;

    struct Count {
        uint64_t bytes = 0;
        uint64_t fragments = 0;
        void add(uint64_t length) { bytes += length, ++fragments; }
    };
    Count pushedToPeers, servedToPeers, pushedFromPeers, fetchedFromPeers;
    // Announcements and fragments ignored for naming an index too far
    // above the others.
    uint64_t ignoredJumps = 0;
    uint32_t fetchLead = 0;

protected:
    void startIdleTimer();
    void push(StreamFragment* fragment);
    void fetch(StreamFragment* fragment);
    void dropUpTo(uint64_t index);
    // Once the stream is under way: an index more than kLargestJump above
    // the highest seen.
    bool isImplausibleJump(uint64_t index) const {
        return aligned_ && highestSeen_ && index > highestSeen_ && index - highestSeen_ > kLargestJump;
    }

public:
    // Every peer leaves the stream (closed, off the lists and holder sets).
    void closePeers();
    // The timers' entry points.
    void runWindow();
    void runRelay();
    void runFetch();
    void runAvailability();
    void runPushAsk();

protected:
    RtmfpGroup* group_; // the group holds its streams
    void* context_ = nullptr;
    std::string streamKey_;
    std::string optionsBlob_;
    std::map<GroupNeighbor*, Ref<StreamPeer>> peers_;
    std::vector<StreamPeer*> pushTargets_, pushAskOrder_, fetchOrder_, availabilityOrder_;
    std::map<uint64_t, StreamFragment*> fragments_; // owned
    RangeSet held_;
    uint64_t lowestKept_ = 0;
    uint64_t nextIndex_ = 0;
    uint32_t pushClass_ = 0;
    int duplicates_ = 0;
    uint64_t highestSeen_ = 0;
    uint64_t received_ = 0;
    bool delivering_ = false;
    bool closed_ = false;
    bool noPeerInput_ = false;
    bool dirty_ = false;
    bool announced_ = false;
    bool aligned_ = false;
    uint32_t lastReceive_ = 0;
    uint32_t startTime_ = 0;
    Ref<Timer> pushAskTimer_;
    Ref<Timer> idleTimer_;
    Ref<Timer> windowTimer_;
    Ref<Timer> relayTimer_;
    Ref<Timer> fetchTimer_;
    Ref<Timer> availabilityTimer_;
    uint32_t windowDuration_ = 8000;
    uint32_t relayMargin_ = 2000;
    uint32_t streamTimeout_ = 120000;
    uint32_t availabilityUpdatePeriod_ = 100;
    uint32_t fetchPeriod_ = 2500;
    uint32_t pushNeighborLimit_ = 0;
    bool availabilitySendToAll_ = false;
    bool ownTimeout_ = false;
    uint32_t peerFeed_ = 0;
};

class MulticastPublisher : public MulticastStream {
public:
    static constexpr uint32_t kFragmentBytes = 1024;
    explicit MulticastPublisher(RtmfpGroup* group);
    ~MulticastPublisher() override;
    bool isPublisher() const override { return true; }
    void onPeerAvailability(StreamPeer* peer, const RangeSet& ranges) override;
    void deliver(StreamFragment* fragment) override;

    bool setStreamKey(const std::string& key);
    bool addDescription(const uint8_t* bytes, uint32_t length);
    void finishOptions();
    bool publish(const uint8_t* bytes, uint32_t length);
    void setKeepalive(uint32_t interval, bool marked);
    void endStream();
    uint64_t nextPublishIndex() const { return nextPublishIndex_; }

private:
    void runKeepalive();
    bool publishEmpty(uint8_t flags);
    uint64_t nextPublishIndex_ = 1;
    uint32_t keepaliveInterval_ = 0;
    bool keepaliveMarked_ = true;
    bool optionsFinished_ = false;
    bool published_ = false;
    Ref<Timer> keepaliveTimer_;
    uint32_t lastPublishTime_ = 0;
};

class MulticastReceiver : public MulticastStream {
public:
    static constexpr uint32_t kMinimumWindow = 40;
    static constexpr uint32_t kLongestTimeout = 450000;
    explicit MulticastReceiver(RtmfpGroup* group);
    ~MulticastReceiver() override;
    void onPeerAvailability(StreamPeer* peer, const RangeSet& ranges) override;
    void deliver(StreamFragment* fragment) override;

    bool parseOptions(const uint8_t* bytes, uint32_t length);
    // A record of a stream known by its key alone: its options name only
    // the key until takeOptions gives it a neighbour's (of the same key).
    void awaitOptions(const std::string& key);
    bool awaitsOptions() const { return awaitingOptions_; }
    bool takeOptions(const uint8_t* bytes, uint32_t length);
    // Mode 1 hands each message over once complete, 0 in index order.
    bool start(void* context, int deliveryMode);
    void stop();
    int acceptFragmentMessage(const uint8_t* bytes, uint32_t length, uint64_t* index);
    void noteAvailable(uint64_t index);
    void restartTimeout();
    void endStream(bool timedOut);
    const std::string& description() const { return description_; }
    bool isStarted() const { return started_; }

private:
    uint32_t deliverMessage(StreamFragment* fragment, bool handOver);
    void runTimeout();
    std::string description_;
    int deliveryMode_ = 0;
    uint64_t deliveredFirst_ = 0, deliveredLast_ = 0;
    bool deliveredValid_ = false;
    uint64_t deliveredCount_ = 0;
    bool started_ = false;
    bool ended_ = false;
    bool firstDeliver_ = true;
    bool awaitingOptions_ = false;
    Ref<Timer> timeoutTimer_;
};

// Reads one fragment message: flags, index, [extra], bytes. False when
// malformed.
bool readFragmentMessage(const uint8_t* bytes, uint32_t length, uint8_t* flags, uint64_t* index,
                         uint32_t* extra, const uint8_t** data, uint32_t* dataLength);

} // namespace overlay
} // namespace rtmfp
