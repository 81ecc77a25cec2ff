// The receiving end of a flow: records which sequence numbers arrived,
// reassembles fragments into messages, hands whole messages to its listener
// in sequence order, as they complete, or not at all until asked (receive
// modes 0, 1, 2), advertises its free buffer in acknowledgements, honours
// the sender's forward sequence number, refuses with exception reports when
// its owner does, and lingers after the final fragment so that
// retransmissions are still acknowledged.
//
// What a far end sends is bounded: a fragment that would take the buffer
// past its accepted capacity, or open more gaps than maxReceiveRanges, is
// dropped as if it never arrived (and counted); the sender's retransmission
// brings it again once there is room.
#pragma once

#include <cstdint>

#include "player/net/p2p/Blob.h"
#include "player/net/p2p/IndexList.h"
#include "player/net/p2p/RangeSet.h"
#include "player/net/p2p/Timer.h"
#include "player/net/rtmfp/FragmentPool.h"
#include "player/net/rtmfp/RtmfpFlow.h"

namespace rtmfp {

class FlowMetadata;
class RtmfpSendFlow;

// Fragments of up to a whole sent fragment are held in place, longer ones
// in a blob.
class RecvFragment : public RefObject, public PooledStorage<RecvFragment> {
public:
    static constexpr uint32_t kInlineBytes = 1200;
    static constexpr uint8_t kFinal = 0x01;
    static constexpr uint8_t kFirst = 0x02;
    static constexpr uint8_t kLast = 0x04;
    static constexpr uint8_t kComplete = 0x08;
    static constexpr uint8_t kAbandoned = 0x10;
    bool setData(const uint8_t* bytes, uint32_t length);
    const uint8_t* bytes() const { return large_ ? large_->bytes() : inline_; }
    uint32_t length() const { return length_; }

    uint64_t sequenceNumber = 0;
    int32_t runFirst = 0;
    int32_t runLast = 0;
    uint32_t runBytes = 0;
    uint8_t fragmentFlags = 0;

private:
    uint32_t length_ = 0;
    Ref<Blob> large_;
    uint8_t inline_[kInlineBytes];
};

class RtmfpRecvFlow : public RtmfpFlow {
public:
    static constexpr uint32_t kLingerMs = 120000;
    static constexpr int kFlowException = 0x5e;
    // The player's and the group layer's buffers.
    static constexpr uint32_t kPlayerCapacity = 16776192;
    static constexpr uint32_t kGroupCapacity = 130048;
    // What one fragment is charged at least against the capacity (about
    // what it takes to hold one), so that tiny fragments cannot hold more
    // memory than the capacity says.
    static constexpr uint32_t kMinFragmentCharge = 1024;
    // flags()
    static constexpr uint8_t kOpen = 0x01;
    static constexpr uint8_t kClosedByOwner = 0x02;
    static constexpr uint8_t kFinalSeen = 0x04;
    static constexpr uint8_t kComplete = 0x08;
    static constexpr uint8_t kPending = 0x10;
    static constexpr uint8_t kDataAfterClose = 0x20;
    static constexpr uint8_t kDescribed = 0x40;
    // Receive modes.
    static constexpr int kSequenced = 0;
    static constexpr int kImmediate = 1;
    static constexpr int kHold = 2;

    // metadata: adopted (released through the instance's codec when
    // described); returnFlow retained.
    RtmfpRecvFlow(RtmfpSession* session, uint64_t flowId, RtmfpSendFlow* returnFlow, FlowMetadata* metadata,
                  bool described);
    ~RtmfpRecvFlow() override;

    bool isOpen() const override { return flags_ & kOpen; }
    void close() override;
    void notify() override;

    bool accept(uint32_t bufferCapacity, void* userContext, int receiveMode);
    bool setReceiveMode(int mode);
    int receiveMode() const { return receiveMode_; }
    const FlowMetadata* metadata() const { return metadata_; }
    // The return flow while it is open.
    RtmfpSendFlow* returnFlow() const;

    bool onUserData(const uint8_t* bytes, uint32_t length, uint8_t chunkFlags, uint64_t sequenceNumber,
                    uint64_t forwardSequence, uint32_t now);
    bool writeAcknowledgement();
    void deliverPending();
    void onSessionClosed();
    // Reports a refusal to the far end once (a chunk of the startup queue).
    void sendExceptionReport();

    uint64_t flowId() const { return flowId_; }
    uint64_t cumulative() const { return cumulative_; }
    uint8_t flags() const { return flags_; }
    uint32_t bufferCapacity() const { return bufferCapacity_; }
    uint32_t bufferedBytes() const { return uint32_t(reassembly_.total()); }
    int32_t receivedRanges() const { return received_.rangeCount(); }
    int lastAdvertisedBlocks() const { return lastAdvertisedBlocks_; }
    uint64_t droppedFragments() const { return droppedFragments_; }
    int exceptionCode() const { return exceptionCode_; }
    // The blocks the next acknowledgement advertises.
    uint32_t availableBlocks() const;

private:
    static void onLingerTimer(Timer* timer, uint32_t now, void* flow);
    static void onExceptionTimer(Timer* timer, uint32_t now, void* flow);
    int32_t insertFragment(const uint8_t* bytes, uint32_t length, uint8_t flags, uint64_t sequenceNumber);
    void deliver(int32_t completed);
    bool deliverMessage(int32_t first);
    void removeRun(int32_t first);
    bool wouldOverflow(uint64_t sequenceNumber, uint32_t length) const;

    Ref<FlowMetadata> metadata_;
    uint64_t flowId_;
    uint64_t cumulative_ = 0;
    uint64_t finalSequence_ = 0;
    RangeSet received_;
    SizedList reassembly_;
    uint64_t charged_ = 0;
    uint32_t bufferCapacity_ = 0;
    int lastAdvertisedBlocks_ = 0;
    int exceptionCode_ = 0;
    int receiveMode_ = kSequenced;
    Ref<RtmfpSendFlow> returnFlow_;
    Ref<Timer> lingerTimer_;
    Ref<Timer> exceptionTimer_;
    uint64_t droppedFragments_ = 0;
    uint8_t flags_;
};

} // namespace rtmfp
