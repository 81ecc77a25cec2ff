// One session with a far endpoint: its ids, far address and interface, its
// keys and the handshake state that leads to them, its users and timers
// (opening, idle, keepalive, close), the close exchange by kind, pings and
// the check that confirms a far end's new address. Sessions send their
// handshake-level chunks through the startup session's queue; user data and
// flows come later.
#pragma once

#include <cstdint>
#include <string>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/IndexList.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/p2p/SortedMap.h"
#include "player/net/p2p/Timer.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"

namespace rtmfp {

// What a handshake work item carries; which fields are set depends on the
// step.
class HandshakeJob : public RefObject {
public:
    ~HandshakeJob() override;
    Ref<RtmfpSession> session;
    RtmfpCryptoAdapter* crypto = nullptr;
    NetAddress address;
    int interfaceId = -1;
    uint32_t initiatorSessionId = 0;
    RtmfpCertificate* certificate = nullptr; // owned until handed over
    SessionCrypto* keys = nullptr;           // owned until handed over
    Blob cookie;
    Blob keyComponent; // the initiator's
    Blob responderComponent;
    Blob signedPart;
    Blob signature;
    Blob message;
    bool matchedByAncillary = false;
};

class RtmfpRecvFlow;
class RtmfpSendFlow;
class SendFragment;

class RtmfpSession : public SessionHandler {
public:
    enum State : int {
        kNew = -1,
        kOpening = 1,
        kKeying = 2,
        kOpen = 3,
        kFailed = 4,
        kClosing = 5,
        kCloseReceived = 6,
        kClosed = 7,
    };
    // Close kinds.
    static constexpr int kOrderly = 0;
    static constexpr int kRequestReceived = 1;
    static constexpr int kAbort = 2;
    static constexpr int kAcknowledged = 3;
    // Why an opening failed (failure()): a server reached by address that
    // no pin names while unpinned servers are not allowed.
    static constexpr int kFailedUnpinnedServer = 1;
    // flags()
    static constexpr uint16_t kKeyed = 0x0001;
    static constexpr uint16_t kRoundTripValid = 0x0002;
    static constexpr uint16_t kInitiator = 0x0004;
    static constexpr uint16_t kCloseStarted = 0x0008;
    static constexpr uint16_t kFinalCleanUp = 0x0010;
    static constexpr uint16_t kAddressRegistered = 0x0020;
    static constexpr uint16_t kPingOutstanding = 0x0040;
    static constexpr uint16_t kDataOutstanding = 0x0080;
    static constexpr uint16_t kAcknowledgeNow = 0x0100;
    static constexpr uint16_t kDataReceived = 0x0200;
    static constexpr uint16_t kLossDetected = 0x0400;
    static constexpr uint16_t kKeyingExpected = 0x0800;
    static constexpr uint16_t kMatchedByAncillary = 0x1000;
    static constexpr int kMaxBufferedPackets = 12;
    static constexpr int kMaxCandidates = 24;
    static constexpr uint32_t kOpeningTimeoutMs = 95000;
    static constexpr uint32_t kHelloPeriodMs = 1500;
    static constexpr uint32_t kCloseRepeatMs = 5000;
    static constexpr uint32_t kCloseReceivedLingerMs = 19000;
    static constexpr uint32_t kAddressCheckMaxAge = 132;
    // Packet header flags of this floor.
    static constexpr uint8_t kTimeCriticalFlag = 0x80;
    static constexpr uint8_t kTimeCriticalReverseFlag = 0x40;
    static constexpr uint32_t kMaxPacketLength = 1195;
    static constexpr uint32_t kMinimumWindow = 3072;
    static constexpr uint32_t kAckDelayMs = 200;
    static constexpr uint32_t kTimeCriticalMs = 800;
    static constexpr int kMaxPacketsBetweenAcks = 6;
    // What one User Data chunk leaves for a following Next User Data.
    struct UserDataState {
        Ref<RtmfpRecvFlow> flow;
        uint64_t sequenceNumber = 0;
        uint64_t forwardSequence = 0;
    };

    explicit RtmfpSession(RtmfpInstance& instance);
    ~RtmfpSession() override;

    void setId(int32_t id) { nearSessionId_ = id; }
    int32_t nearSessionId() const { return nearSessionId_; }
    uint32_t farSessionId() const { return farSessionId_; }
    int state() const { return state_; }
    uint16_t flags() const { return flags_; }
    const NetAddress& farAddress() const { return farAddress_; }
    int interfaceId() const { return interfaceId_; }
    RtmfpInstance& instance() const { return instance_; }
    SessionCrypto* sessionCrypto() const { return sessionCrypto_; }
    const RtmfpCertificate* farCertificate() const { return cryptoHandle_; }
    const Blob* tag() const { return tag_; }
    const Blob* discriminator() const { return discriminator_; }
    int32_t bufferedPacketCount() const { return buffered_.count(); }
    int32_t candidateCount() const { return candidates_.count(); }
    uint32_t lastSendTime() const { return lastSendTime_; }
    // 0, or the reason the opening was given up before its time.
    int failure() const { return failure_; }
    // The far end the failure names ("host:port" as its pin would), or "".
    const std::string& failedServer() const { return failedServer_; }

    void setFarAddress(const NetAddress& address);
    void setInterface(int interfaceId);
    void addUser();
    void removeUser();
    void close(int kind);
    void sendPing();

    // The initiator's side.
    bool startOpening(const uint8_t* discriminator, uint32_t length);
    bool addCandidateAddress(const NetAddress& address, uint32_t delay);
    bool onRedirect(const NetAddress& from, const NetAddress* addresses, int count);
    bool onResponderHello(const uint8_t* cookie, uint32_t cookieLength, const uint8_t* certificate,
                          uint32_t certificateLength, const NetAddress& from, int interfaceId);
    // The responder's side.
    void acceptInitiator(HandshakeJob* reply);
    bool onRepeatedInitiatorKeying(const NetAddress& address, uint32_t initiatorSessionId,
                                   const uint8_t* keyComponent, uint32_t length,
                                   const RtmfpCertificate* certificate);
    bool matchesAddress(const NetAddress& address) const;
    // The work items of the handshake (types 1, 2, 5 to 10) and 14.
    void doWork(RtmfpWork type, HandshakeJob* job);

    SessionCrypto* cryptoKey(uint32_t sessionId, int forDecrypt) override;
    void onUndecryptablePacket(const NetAddress& from, int interfaceId, const uint8_t* bytes,
                               uint32_t length) override;
    void onPacket(const NetAddress& from, uint32_t sessionId, int interfaceId) override;
    int onSendOpportunity(int interfaceId, int interfaceKind, int priority) override;
    bool prepareHeader(bool forData) override;

    // Transmission: queues of flows waiting to send, the round-trip
    // estimate, the congestion window, loss detection and retransmission,
    // delayed acknowledgements and the time-critical marks.
    bool enqueueFlow(RtmfpSendFlow* flow, int priority);
    bool scheduleAllQueues();
    void acknowledgeLater(RtmfpRecvFlow* flow);
    void setAcknowledgeNow() { flags_ |= kAcknowledgeNow; }
    bool sendAcknowledgements();
    bool transmitFromQueue(int priority);
    void armRetransmitTimer();
    void onAcknowledged(uint64_t highestTransmission, uint32_t bytesInFlightBefore);
    void updateWindow(uint32_t bytesInFlightBefore, bool loss);
    void onRetransmitTimeout();
    void measureRoundTrip(uint32_t now);
    void noteTimeCriticalReceived(uint32_t now);
    void noteTimeCriticalSent(uint32_t now);
    bool noTimeCriticalTraffic() const;
    bool addInFlight(SendFragment* fragment);
    void removeInFlight(SendFragment* fragment);
    uint32_t bytesInFlight() const { return uint32_t(inFlight_.total()); }
    uint64_t nextTransmissionNumber() const { return nextTransmissionNumber_; }
    int smoothedRtt() const { return smoothedRtt_; }
    int rttVariance() const { return rttVariance_; }
    int retransmitTimeout() const { return retransmitTimeout_; }
    uint32_t congestionWindow() const { return congestionWindow_; }
    uint32_t slowStartThreshold() const { return slowStartThreshold_; }
    int packetsSinceAck() const { return packetsSinceAck_; }
    bool timeCriticalSendRunning() const { return timeCriticalSendTimer_ != nullptr; }
    void setNoAckTimeout(uint32_t ms) { noAckTimeout_ = ms; }
    void setKeepalivePeriod(uint32_t ms);
    // For the window's tests and tools: values the algorithms otherwise
    // reach through traffic.
    void setWindowState(uint32_t window, uint32_t threshold) {
        congestionWindow_ = window;
        slowStartThreshold_ = threshold;
    }

    // Flows. A sending flow's id is its index in sendFlows.
    int32_t addSendFlow(RtmfpSendFlow* flow);
    void removeSendFlow(int32_t id, RtmfpSendFlow* flow);
    RtmfpSendFlow* sendFlowAt(uint64_t id) const;
    RtmfpRecvFlow* recvFlowAt(uint64_t id) const;
    void removeRecvFlow(RtmfpRecvFlow* flow);
    int32_t sendFlowCount() const { return sendFlows_.count(); }
    int32_t recvFlowCount() const { return recvFlows_.count(); }
    // Visits the receiving flows while fn answers 1.
    void forEachRecvFlow(int (*fn)(RtmfpRecvFlow* flow, void* context), void* context) const;
    // A flow-level chunk in a packet of its own (probes, exception reports).
    void queueFlowChunk(int chunkType, const uint8_t* bytes, uint32_t length);
    bool onUserDataChunk(const uint8_t* chunk, uint32_t length, uint32_t now, UserDataState* state);
    bool onNextUserDataChunk(const uint8_t* chunk, uint32_t length, uint32_t now, UserDataState* state);
    // Work type 14: open flows hear of the new address.
    void notifyAddressChange();

    // The address check: a ping carrying the instance's second counter and a
    // digest only this instance can make.
    void sendAddressCheck(const NetAddress& candidate, int interfaceId);
    bool verifyAddressCheck(const uint8_t* reply, uint32_t length, const NetAddress& from);

private:
    static void onOpeningTimer(Timer* timer, uint32_t now, void* session);
    static void onHelloTimer(Timer* timer, uint32_t now, void* job);
    static void onKeyingTimer(Timer* timer, uint32_t now, void* job);
    static void onIdleTimer(Timer* timer, uint32_t now, void* session);
    static void onKeepaliveTimer(Timer* timer, uint32_t now, void* session);
    static void onCloseRepeatTimer(Timer* timer, uint32_t now, void* session);
    static void onCloseEndTimer(Timer* timer, uint32_t now, void* session);

    void onOpened();
    void cleanUp(bool final);
    void queue(int chunkType, const uint8_t* bytes, uint32_t length, bool startup);
    bool addressCheckDigest(const uint8_t* head, const NetAddress& address, uint8_t* out);
    // An initiator's hello another endpoint passes on: answered as a
    // forwarded hello from its reply address.
    bool onForwardedHello(const uint8_t* chunk, uint32_t length);
    // A server's answer from there is refused for want of a pin, and so
    // would be one from any other address the opening tries.
    bool refusedForWantOfPin(const NetAddress& from) const;
    void buildInitiatorKeying(HandshakeJob* job);
    void sendInitiatorKeying(HandshakeJob* job);
    void onResponderKeying(const uint8_t* chunk, uint32_t length);
    void onCookieChange(const uint8_t* chunk, uint32_t length);
    void verifyResponderKeying(HandshakeJob* job);
    void completeOpening(HandshakeJob* job);
    void rebuildInitiatorKeying(HandshakeJob* job);
    void resendInitiatorKeying(HandshakeJob* job);
    void buildResponderKeying(HandshakeJob* job);
    void sendResponderKeying(HandshakeJob* job);
    bool buildKeyingMessage(const Blob& cookie, const Blob& component, Blob& out);
    void startKeyingSender();
    // What a fragment counts in flight: its chunk and 32, at least 64.
    static int32_t inFlightSize(void* fragment);
    static void onRetransmitTimer(Timer* timer, uint32_t now, void* session);
    static void onAckTimer(Timer* timer, uint32_t now, void* session);
    static void onTimeCriticalSendTimer(Timer* timer, uint32_t now, void* session);
    static void onTimeCriticalReceiveTimer(Timer* timer, uint32_t now, void* session);
    // Close step for flows: every flow closed and let go.
    void releaseFlows();
    void stopTransmissionTimers();
    bool onBufferProbe(const uint8_t* chunk, uint32_t length);
    bool onAcknowledgementChunk(int type, const uint8_t* chunk, uint32_t length, uint64_t* highest);
    bool onFlowException(const uint8_t* chunk, uint32_t length);
    RtmfpRecvFlow* newRecvFlow(uint64_t flowId, const uint8_t* metadata, uint32_t metadataLength,
                               bool hasReturn, uint64_t returnId, bool reject);

    RtmfpInstance& instance_;
    int state_ = kNew;
    int32_t nearSessionId_ = 0;
    uint32_t farSessionId_ = 0;
    NetAddress farAddress_;
    int interfaceId_ = -1;
    uint32_t idleLinger_ = 300000;
    uint32_t closeTimeout_ = 90000;
    uint32_t keepalivePeriod_ = 3600000;
    uint32_t lastSendTime_ = 0;
    int userCount_ = 0;
    ObjectList candidates_;
    Ref<Blob> discriminator_;
    Ref<Blob> tag_;
    Ref<Blob> nearKeyComponent_;
    Ref<Blob> farKeyComponent_;
    Ref<Blob> keyingMessage_;
    RtmfpCertificate* cryptoHandle_ = nullptr;
    SessionCrypto* sessionCrypto_ = nullptr;
    ObjectList buffered_;
    uint32_t lastAddressCheckSent_ = 0;
    uint32_t lastAddressCheckAccepted_ = 0;
    Ref<Timer> openingTimer_;
    Ref<Timer> idleTimer_;
    Ref<Timer> keepaliveTimer_;
    Ref<Timer> closeRepeatTimer_;
    Ref<Timer> closeEndTimer_;
    Ref<Timer> keyingTimer_;
    bool keyingVerified_ = false;
    uint16_t flags_ = kKeyingExpected;
    int failure_ = 0;
    std::string failedServer_;

    uint32_t noAckTimeout_ = 120000;
    int rawRetransmitTimeout_ = 3000;
    int retransmitTimeout_ = 3000;
    int rttVariance_ = 0;
    int smoothedRtt_ = 200;
    uint32_t congestionWindow_ = kMinimumWindow;
    uint32_t slowStartThreshold_ = 0x3fffffff;
    uint32_t windowAccumulator_ = 0;
    int packetsSinceAck_ = 0;
    int64_t lastTimestampSent_ = -1;
    int64_t lastEchoSent_ = -1;
    uint32_t farTimestampArrival_ = 0;
    uint16_t farTimestamp_ = 0;
    bool farTimestampKnown_ = false;
    int32_t lastEchoProcessed_ = -1;
    uint32_t lastAckSendTime_ = 0;
    uint32_t retransmitDeadline_ = 0;
    uint32_t outstandingSince_ = 0;
    uint32_t lastTimeCriticalReceived_ = 0;
    uint32_t lastTimeCriticalReverse_ = 0;
    uint32_t lastTimeCriticalSent_ = 0;
    uint64_t nextTransmissionNumber_ = 1;
    Ref<Timer> ackTimer_;
    Ref<Timer> retransmitTimer_;
    Ref<Timer> timeCriticalReceiveTimer_;
    Ref<Timer> timeCriticalSendTimer_;
    RetainingList sendFlows_;
    UInt64Map recvFlows_;
    RetainingList flowsToAcknowledge_;
    SizedList inFlight_;
    RetainingList queues_[RtmfpInterface::kPriorities];
};

} // namespace rtmfp
