// This peer's link to one other member of one group: a control flow each
// way (the join, hello, receive mode, peer exchange and keepalive), a
// routing flow each way (routed messages) and a replication flow each way
// (have ranges, interest, permission to fetch, requests, objects and
// denials), and the posting flows, a control flow (announcements and
// requests by id) and a data flow (whole messages) each way, all in one
// session.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "player/net/p2p/RangeSet.h"
#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/Timer.h"
#include "player/net/p2p/UInt256.h"

namespace rtmfp {

class NetAddress;
class RtmfpRecvFlow;
class RtmfpSendFlow;

namespace overlay {

class RtmfpGroup;
class GroupMember;
class PostedMessage;
class StreamPeer;

class GroupNeighbor : public RefObject {
public:
    // flags
    static constexpr uint16_t kActive = 0x0001;
    static constexpr uint16_t kClosed = 0x0002;
    static constexpr uint16_t kJoinSent = 0x0004;
    static constexpr uint16_t kHelloSent = 0x0008;
    static constexpr uint16_t kCrowded = 0x0010;
    static constexpr uint16_t kNearest = 0x0020;
    static constexpr uint16_t kWeAreInterested = 0x0040;
    static constexpr uint16_t kTheyAreInterested = 0x0080;
    static constexpr uint16_t kTheyMayFetch = 0x0100;
    static constexpr uint16_t kWeMayFetch = 0x0200;
    static constexpr uint16_t kRequestWithHost = 0x0400;
    // control messages
    static constexpr uint8_t kJoin = 0x01;
    static constexpr uint8_t kHello = 0x02;
    static constexpr uint8_t kPeerExchange = 0x0A;
    static constexpr uint8_t kKeepalive = 0x0C;
    static constexpr uint8_t kModeExact = 0x0E;
    static constexpr uint8_t kModeNearest = 0x0F;
    // replication messages
    static constexpr uint8_t kHaveAdded = 0x10;
    static constexpr uint8_t kHaveRemoved = 0x11;
    static constexpr uint8_t kInterested = 0x14;
    static constexpr uint8_t kNotInterested = 0x15;
    static constexpr uint8_t kMayNotFetch = 0x16;
    static constexpr uint8_t kMayFetch = 0x17;
    static constexpr uint8_t kObject = 0x18;
    static constexpr uint8_t kDenied = 0x19;
    static constexpr uint8_t kRequest = 0x1A;
    static constexpr uint32_t kActivationLimitMs = 120000;
    static constexpr uint32_t kMinimumLifeSeconds = 45;
    static constexpr uint32_t kKeepaliveSeconds = 21;
    static constexpr int kMaxRequestsOut = 4;
    // A member keeps at most kMaxRequestsOut requests out on a link; a
    // neighbour with more than this many waiting here, or announcing more
    // than kMaxHaveRanges separate ranges, is not one: the link closes.
    static constexpr size_t kMaxQueuedRequests = 64;
    static constexpr int32_t kMaxHaveRanges = 65536;
    static constexpr uint32_t kFlowBuffer = 16776192;
    static constexpr uint32_t kControlBuffer = 130048;
    // posting control messages
    static constexpr uint8_t kAnnounce = 0x30;
    static constexpr uint8_t kPostingRequest = 0x3A;
    static constexpr uint8_t kNotHeld = 0x3E;
    static constexpr uint8_t kCannotServe = 0x39;
    // Messages up to this length are sent whole, longer ones announced.
    static constexpr uint32_t kWholeMessageLimit = 16;
    static constexpr uint32_t kFetchGraceMs = 10000;
    // An incoming replication flow slower than this is not kept for the
    // objects still coming after the link closed.
    static constexpr double kSlowReplicationRate = 128.0;

    GroupNeighbor(RtmfpGroup* group, const std::string& peerKey);
    ~GroupNeighbor() override;

    // incoming: the far end's control flow whose session to use, or null
    // to open towards the peer key and the member's addresses.
    bool openControl(RtmfpRecvFlow* incoming);
    bool acceptControl(RtmfpRecvFlow* flow);
    bool tryActivate();
    void close();

    bool sendRouted(const uint8_t* bytes, uint32_t length, uint32_t lifetime);
    bool sendPeerExchange(bool askReply);
    void sendKeepaliveIfDue();
    void closeIfStale();
    bool sendModeChange();

    void openReplication();
    void announceInterest();
    void allowFetch();
    void refuseFetch();
    void requestNext();
    bool sendObject(uint64_t index, const uint8_t* bytes, uint32_t length);
    bool sendDenied(uint64_t index);
    bool sendHaveRanges(const RangeSet& ranges, bool added);

    // Flow events from the manager.
    void onControlMessage(const uint8_t* bytes, uint32_t length);
    int onControlWritable(RtmfpSendFlow* flow);
    void onRoutingFlow(RtmfpRecvFlow* flow);
    void onRoutingMessage(const uint8_t* bytes, uint32_t length);
    void onRoutingFlowClosed(RtmfpRecvFlow* flow);
    void onReplicationFlow(RtmfpRecvFlow* flow);
    void onReplicationMessage(const uint8_t* bytes, uint32_t length);
    int onReplicationWritable();
    void onReplicationFlowClosed();
    void onSendFlowClosed(RtmfpSendFlow* flow);
    // Stream flows: a neighbour's stream control flow waits for its first
    // message (the stream's options); then the stream's peer for this link
    // takes it. A data flow belongs to the peer whose control flow it
    // answers.
    void acceptStreamControl(RtmfpRecvFlow* flow);
    void acceptStreamData(RtmfpRecvFlow* flow);
    void onStreamMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, uint32_t length);
    void onStreamFlowClosed(RtmfpRecvFlow* flow);
    // A flow in this link's session, answering returnFlow (the incoming
    // control flow when null); the caller's reference.
    RtmfpSendFlow* openStreamFlow(uint32_t code, int kind, RtmfpRecvFlow* returnFlow);
    void bindStreamInput(RtmfpRecvFlow* flow, StreamPeer* peer);
    void unbindStreamInput(RtmfpRecvFlow* flow);

    // Posting.
    bool openPostingControl();
    bool openPostingData();
    bool acceptPostingFlow(RtmfpRecvFlow* flow);
    void onPostingControlMessage(const uint8_t* bytes, uint32_t length);
    void onPostingDataMessage(const uint8_t* bytes, uint32_t length);
    void queueForward(PostedMessage* message);
    int sendForwardBatch();
    bool requestPosting(PostedMessage* message);
    void onFetchTimeout(PostedMessage* message);
    size_t forwardQueueSize() const { return forwardQueue_.size(); }
    RtmfpSendFlow* postingControlOut() const { return postingControlOut_; }
    // The rates of the link's flows, bytes a second (0 for a missing flow).
    double postingRate(bool data, bool incoming) const;
    double routingRate(bool incoming) const;
    RtmfpRecvFlow* replicationIn() const { return replicationIn_; }

    RtmfpGroup* group() const { return group_; }
    const std::string& peerKey() const { return peerKey_; }
    const UInt256& ringAddress() const { return ringAddress_; }
    uint16_t flags() const { return flags_; }
    bool isActive() const { return flags_ & kActive; }
    bool isClosed() const { return flags_ & kClosed; }
    RtmfpSendFlow* controlOut() const { return controlOut_; }
    RtmfpRecvFlow* controlIn() const { return controlIn_; }
    const RangeSet& theirHave() const { return theirHave_; }
    const RangeSet& inFlight() const { return inFlight_; }
    size_t queuedRequests() const { return requestQueue_.size(); }
    int denialCount() const { return denialCount_; }
    uint32_t smoothedRtt() const;
    // The rate of the replication flow towards us (incoming true) or ours
    // towards it.
    double replicationRate(bool incoming) const;
    const std::string& observedAddress() const { return observedAddress_; }
    uint32_t random = 0;

private:
    static void onActivationTimer(Timer* timer, uint32_t now, void* neighbor);
    // Answers the far end's control flow, or the flow given.
    RtmfpSendFlow* openFlow(uint32_t code, int priority, int kind, RtmfpRecvFlow* answers = nullptr);
    bool writeControl(const uint8_t* bytes, uint32_t length);
    bool writeReplication(const uint8_t* bytes, uint32_t length);
    void onPeerExchange(const uint8_t* at, const uint8_t* end);
    void acceptPending();
    void dropInFlight();
    GroupMember* member() const;
    bool writePosting(bool data, const uint8_t* bytes, uint32_t length, const void* limits);
    static void onReplicationLinger(Timer* timer, uint32_t now, void* neighbor);
    void checkReplicationIn(Timer* timer);

public:
    // Ends the wait for objects after close: the flow closes and what is
    // still in flight goes back to the group.
    void endLinger();
    bool isLingering() const { return lingerTimer_ != nullptr; }

private:
    RtmfpGroup* group_; // the group holds this link
    std::string peerKey_;
    UInt256 ringAddress_;
    Ref<RtmfpSendFlow> controlOut_;
    Ref<RtmfpRecvFlow> controlIn_;
    uint32_t lastKeepaliveSent_ = 0;
    uint32_t activeSince_ = 0;
    Ref<RtmfpSendFlow> routingOut_;
    std::vector<Ref<RtmfpRecvFlow>> routingIn_;
    std::vector<Ref<RtmfpRecvFlow>> pending_;     // waiting for activation
    std::vector<Ref<RtmfpRecvFlow>> streamFlows_; // waiting for their options
    std::map<RtmfpRecvFlow*, StreamPeer*> streamInputs_;
    std::string observedAddress_;
    Ref<RtmfpSendFlow> replicationOut_;
    Ref<RtmfpRecvFlow> replicationIn_;
    int denialCount_ = 0;
    RangeSet theirHave_;
    RangeSet inFlight_;
    std::deque<uint64_t> requestQueue_;
    uint16_t flags_ = 0;
    Ref<Timer> activationTimer_;
    Ref<Timer> lingerTimer_;
    Ref<RtmfpSendFlow> postingControlOut_;
    Ref<RtmfpSendFlow> postingDataOut_;
    Ref<RtmfpRecvFlow> postingControlIn_;
    Ref<RtmfpRecvFlow> postingDataIn_;
    std::vector<Ref<PostedMessage>> forwardQueue_; // in queueing order
};

} // namespace overlay
} // namespace rtmfp
