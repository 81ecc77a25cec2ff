// The sending end of a flow: messages are cut into numbered fragments,
// written into user-data chunks when the session offers room, kept until
// acknowledged, sent again when lost, abandoned when their time limits pass,
// and the flow ends with a final fragment. A flow also finds the session it
// runs on: by the far end's peer key or by a list of addresses, attaching to
// the first suitable session that opens.
#pragma once

#include <cstdint>
#include <string>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/IndexList.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/p2p/Timer.h"
#include "player/net/rtmfp/FragmentPool.h"
#include "player/net/rtmfp/RtmfpFlow.h"

namespace rtmfp {

class RtmfpRecvFlow;
class RtmfpSendFlow;

// The time limits of one written message, shared by its fragments; -2 in
// either limit means none.
class MessageLifetime : public RefObject, public PooledStorage<MessageLifetime> {
public:
    static constexpr int kNoLimit = -2;
    static constexpr uint8_t kLimited = 1;
    static constexpr uint8_t kAbandoned = 2;
    int startWithin = kNoLimit;
    int finishWithin = kNoLimit;
    uint8_t flags = 0;
};

// What a writer may give: start sending within, finish within (ms).
struct MessageLimits {
    int startWithin;
    int finishWithin;
};

// A fragment holds at most kCapacity bytes, in place.
class SendFragment : public RefObject, public PooledStorage<SendFragment> {
public:
    static constexpr uint32_t kCapacity = 1164;
    // fragmentFlags, as on the wire.
    static constexpr uint8_t kWhole = 0x00;
    static constexpr uint8_t kFirst = 0x10;
    static constexpr uint8_t kLast = 0x20;
    static constexpr uint8_t kMiddle = 0x30;
    static constexpr uint8_t kAbandon = 0x02;
    static constexpr uint8_t kFinal = 0x01;
    const uint8_t* bytes() const { return bytes_; }
    uint32_t length() const { return length_; }
    bool setData(const uint8_t* bytes, uint32_t length);

    uint64_t sequenceNumber = 0;
    RtmfpSendFlow* flow = nullptr; // not retained
    uint64_t transmissionNumber = 0;
    int nakCount = 0;
    int transmissions = 0;
    int chunkLength = 0;
    int wireBytes = 0;
    int32_t inFlightHandle = -1;
    Ref<MessageLifetime> message;
    uint32_t createdAt = 0;
    uint32_t firstSentAt = 0;
    uint8_t fragmentFlags = 0;

private:
    uint32_t length_ = 0;
    uint8_t bytes_[kCapacity];
};

class RtmfpSendFlow : public RtmfpFlow {
public:
    static constexpr uint32_t kFragmentSize = 1164;
    static constexpr uint32_t kMaxMetadataLength = 512;
    static constexpr uint32_t kInitialFarWindow = 65536;
    static constexpr uint32_t kLingerMs = 130000;
    static constexpr uint32_t kMaxProbeIntervalMs = 60000;
    static constexpr uint64_t kReturnFlowOption = 0x0a;
    // Chunk types.
    static constexpr int kUserData = 0x10;
    static constexpr int kNextUserData = 0x11;
    static constexpr int kBufferProbe = 0x18;
    static constexpr int kAckBitmap = 0x50;
    static constexpr int kAckRanges = 0x51;
    // flags()
    static constexpr uint8_t kOpen = 0x01;
    static constexpr uint8_t kReported = 0x02;
    static constexpr uint8_t kLingering = 0x04;
    static constexpr uint8_t kExceptionReceived = 0x08;
    static constexpr uint8_t kWantWritable = 0x10;
    static constexpr uint8_t kWritablePosted = 0x20;

    // peerKey and options are copied (options only when not empty).
    RtmfpSendFlow(RtmfpInstance* instance, void* userContext, const uint8_t* peerKey, uint32_t peerKeyLength,
                  const uint8_t* options, uint32_t optionsLength, uint32_t bufferCapacity, int priority);
    ~RtmfpSendFlow() override;

    bool isOpen() const override { return flags_ & kOpen; }
    void close() override;
    double instantaneousQuality() const override;
    void notify() override;

    bool write(const uint8_t* bytes, uint32_t length, const MessageLimits* limits = nullptr);
    bool addOption(uint64_t type, const uint8_t* bytes, uint32_t length);
    bool setReturnFlow(RtmfpRecvFlow* flow);
    bool isWritable() const;
    void notifyWhenWritable();
    void checkWritable();
    void deliverWritable();

    // Opening.
    void open(const NetAddress* const* addresses, uint32_t count, uint32_t delay, uint32_t step);
    void openCandidates(const IndexList* addresses, uint32_t delay, uint32_t step);
    void attach(RtmfpSession* session);
    void onSessionOpened(RtmfpSession* session);
    void dropCandidate(RtmfpSession* session);
    RtmfpSendFlow* markReported();
    void closeAndNotify();

    // Called by the session.
    int transmit(uint32_t now);
    bool onAcknowledgement(int chunkType, uint32_t bufferBytes, uint64_t cumulative, const uint8_t* body,
                           const uint8_t* bodyEnd, uint64_t* highestTransmission);
    void onException(uint64_t code);
    void onFragmentLost(SendFragment* fragment);
    bool requestSend();
    void abandonQueued(uint32_t olderThan);
    // The session closed or let the flow go: its id is free.
    void detachFromSession();

    int32_t flowId() const { return flowId_; }
    int priority() const { return priority_; }
    uint8_t flags() const { return flags_; }
    uint32_t farWindow() const { return farWindow_; }
    uint32_t bytesInFlight() const { return bytesInFlight_; }
    uint64_t nextSequence() const { return nextSequence_; }
    uint64_t forwardSequence() const { return forwardSequence_; }
    int32_t queuedFragments() const { return sendQueue_.count(); }
    int32_t queuedBytes() const { return sendQueue_.total(); }
    const Blob* options() const { return options_; }
    const Blob* peerKey() const { return peerKey_; }
    uint32_t probeInterval() const { return probeInterval_; }
    int32_t candidateCount() const { return candidates_.count(); }
    // Why the flow's last session candidate gave up its opening
    // (RtmfpSession::failure()), or 0.
    int openFailure() const { return openFailure_; }
    const std::string& openFailureServer() const { return openFailureServer_; }
    // The fragment at a queue position (0 the oldest), for inspection.
    const SendFragment* queuedAt(int32_t position) const;

private:
    static void onProbeTimer(Timer* timer, uint32_t now, void* flow);
    static void onLingerTimer(Timer* timer, uint32_t now, void* flow);
    bool expired(SendFragment* fragment, uint32_t now) const;
    bool writeFragment(SendFragment* fragment, uint32_t now, bool continuation, bool optionsDone);
    void acknowledge(int32_t index, uint64_t* highest, uint64_t* bytes, uint64_t* count);
    int32_t acknowledgeRange(int32_t from, uint64_t low, uint64_t high, uint64_t* highest, uint64_t* bytes,
                             uint64_t* count);
    void removeFragment(int32_t index);
    void lingerCheck();
    void dropCandidates(RtmfpSession* keep);
    void leaveOpening();
    bool sessionOpen() const;

    int32_t flowId_ = 0;
    Ref<Blob> peerKey_;
    Ref<Blob> options_;
    Ref<IndexList> triedAddresses_;
    IndexList candidates_;
    int openFailure_ = 0;
    std::string openFailureServer_;
    Ref<Timer> probeTimer_;
    Ref<Timer> lingerTimer_;
    uint32_t probeInterval_ = 1000;
    uint32_t bufferCapacity_;
    uint32_t farWindow_ = kInitialFarWindow;
    uint32_t bytesInFlight_ = 0;
    int priority_;
    uint64_t nextSequence_ = 1;
    uint64_t forwardSequence_ = 0;
    SizedList sendQueue_;
    uint8_t flags_ = kOpen;
};

} // namespace rtmfp
