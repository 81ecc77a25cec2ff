// What an instance needs of its host: the clock, the wake-up of its poll,
// the work queue, socket writability and sending, and the end of closing;
// and the callbacks of flow events. The instance has no thread or socket of
// its own: the host calls its entry points from one network thread.
#pragma once

#include <cstdint>

namespace rtmfp {

class NetAddress;
class RtmfpRecvFlow;
class RtmfpSendFlow;

// The work an instance posts to its host and is handed back in doWork:
// releasing what a posted item kept, the steps of the opening handshake,
// flow deliveries, the end of closing and address changes.
enum class RtmfpWork : int {
    kRelease = 0,
    kBuildInitiatorKeying = 1,
    kSendInitiatorKeying = 2,
    kComputeResponderKeying = 3,
    kAcceptInitiatorKeying = 4,
    kBuildResponderKeying = 5,
    kSendResponderKeying = 6,
    kVerifyResponderKeying = 7,
    kCompleteOpening = 8,
    kRebuildInitiatorKeying = 9,
    kResendInitiatorKeying = 10,
    kSendFlowWritable = 11,
    kDeliverPending = 12,
    kClosed = 13,
    kAddressChanged = 14,
};

class RtmfpPlatform {
public:
    virtual ~RtmfpPlatform() = default;
    // Milliseconds of a monotonic clock.
    virtual uint32_t now() = 0;
    // Ends the host's poll early.
    virtual void wake() = 0;
    // Hands (type, object) back later, on the same thread, through the
    // instance's doWork; never runs it inline.
    virtual bool postWork(RtmfpWork type, void* object) = 0;
    // Report writability of the socket of an interface kind (1 IPv4, 2
    // IPv6, 3 relay) at the next poll.
    virtual bool wantWritable(int interfaceKind) = 0;
    virtual void sendPacket(const uint8_t* bytes, uint32_t length, const NetAddress& address,
                            int interfaceKind) = 0;
    // The instance has finished closing.
    virtual void onClosed() = 0;
};

class RtmfpListener {
public:
    virtual ~RtmfpListener() = default;
    // A far end opened a flow: accept it here (RtmfpRecvFlow::accept) or it
    // is refused.
    virtual void onIncomingFlow(RtmfpRecvFlow* flow) { (void)flow; }
    // One whole message, in the order the flow's receive mode gives.
    virtual void onFlowMessage(RtmfpRecvFlow* flow, void* userContext, const uint8_t* bytes, uint32_t length,
                               uint64_t firstSequenceNumber, uint32_t fragmentCount) {
        (void)flow, (void)userContext, (void)bytes, (void)length, (void)firstSequenceNumber,
            (void)fragmentCount;
    }
    // error 1 when the session closed, 0 when the flow completed.
    virtual void onRecvFlowClosed(RtmfpRecvFlow* flow, void* userContext, int error) {
        (void)flow, (void)userContext, (void)error;
    }
    // Non-zero: keep reporting while the flow stays writable.
    virtual int onSendFlowWritable(RtmfpSendFlow* flow, void* userContext) {
        (void)flow, (void)userContext;
        return 0;
    }
    // exceptionCode 0 for an ordinary close.
    virtual void onSendFlowClosed(RtmfpSendFlow* flow, void* userContext, int exceptionCode) {
        (void)flow, (void)userContext, (void)exceptionCode;
    }
    // An IHello for another endpoint.
    virtual void onForeignHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag,
                                uint32_t tagLength, const NetAddress& from, int interfaceId) {
        (void)epd, (void)epdLength, (void)tag, (void)tagLength, (void)from, (void)interfaceId;
    }
    // A responder hello or redirect whose tag matches no opening.
    virtual void onUnmatchedReply(const uint8_t* tag, uint32_t tagLength, const NetAddress& from) {
        (void)tag, (void)tagLength, (void)from;
    }
    // The flow's session moved to a new far address.
    virtual void onRecvFlowNotify(RtmfpRecvFlow* flow, void* userContext) { (void)flow, (void)userContext; }
    virtual void onSendFlowNotify(RtmfpSendFlow* flow, void* userContext) { (void)flow, (void)userContext; }
};

} // namespace rtmfp
