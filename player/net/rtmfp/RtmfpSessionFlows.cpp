// The session's flows and transmission: send opportunities, the packet
// header's timestamps, the round-trip estimate, the congestion window, loss
// detection, retransmission, delayed acknowledgements, the time-critical
// marks and the intake of user data, acknowledgements, probes and
// exception reports.
#include <algorithm>
#include <cstdlib>

#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace rtmfp {

namespace {

SendFragment* inFlightAt(const IndexList& list, int32_t index) {
    return static_cast<SendFragment*>(static_cast<RefObject*>(list.at(index)));
}

RtmfpSendFlow* sendFlowIn(const IndexList& list, int32_t index) {
    return static_cast<RtmfpSendFlow*>(static_cast<RefObject*>(list.at(index)));
}

RtmfpRecvFlow* recvFlowIn(const IndexList& list, int32_t index) {
    return static_cast<RtmfpRecvFlow*>(static_cast<RefObject*>(list.at(index)));
}

constexpr uint64_t kReturnFlowOption = 0x0a;
constexpr uint64_t kMetadataOption = 0x00;
constexpr uint64_t kFirstSkippedOption = 8192;

} // namespace

int32_t RtmfpSession::inFlightSize(void* element) {
    auto* fragment = static_cast<SendFragment*>(static_cast<RefObject*>(element));
    return std::max(64, fragment->chunkLength + 32);
}

// ---- Header

bool RtmfpSession::prepareHeader(bool forData) {
    uint32_t now = instance_.now();
    uint32_t stamp = (now / 4) & 0xffff;
    if (int64_t(stamp) != lastTimestampSent_)
        lastTimestampSent_ = stamp;
    else
        instance_.clearPacketFlags(0x08);
    // No echo before a timestamp arrived: it would be a made-up sample.
    uint32_t since = now - farTimestampArrival_;
    if (farTimestampKnown_ && since < 32000) {
        uint16_t echo = uint16_t(farTimestamp_ + since / 4);
        if (int64_t(echo) != lastEchoSent_) {
            instance_.setTimestampEcho(echo);
            lastEchoSent_ = echo;
        }
    }
    // The initiator sends mode 1, the responder mode 2.
    instance_.addPacketFlags((flags_ & kInitiator) ? 1 : 2);
    int receiving = instance_.sessionsReceivingTimeCritical;
    if (receiving > 1 || (receiving == 1 && !timeCriticalSendTimer_))
        instance_.addPacketFlags(kTimeCriticalReverseFlag);
    (void)forData;
    // Every packet counts as sent for the keepalive.
    lastSendTime_ = now;
    return true;
}

// ---- Round trip and time-critical traffic

void RtmfpSession::measureRoundTrip(uint32_t now) {
    uint8_t flags = instance_.packetFlags();
    if ((flags & 0x08) && (!farTimestampKnown_ || instance_.timestamp() != farTimestamp_)) {
        farTimestampArrival_ = now;
        farTimestamp_ = instance_.timestamp();
        farTimestampKnown_ = true;
    }
    if (!(flags & 0x04) || int32_t(instance_.timestampEcho()) == lastEchoProcessed_) return;
    lastEchoProcessed_ = instance_.timestampEcho();
    uint32_t sample = ((now / 4) - instance_.timestampEcho()) & 0xffff;
    if (sample > 32766) return;
    int rtt = int(sample * 4);
    if (!(flags_ & kRoundTripValid)) {
        rttVariance_ = rtt / 2;
        smoothedRtt_ = rtt ? rtt : 1;
        flags_ |= kRoundTripValid;
    } else {
        rttVariance_ = (3 * rttVariance_ + std::abs(smoothedRtt_ - rtt)) / 4;
        smoothedRtt_ = std::max(1, (7 * smoothedRtt_ + rtt) / 8);
    }
    rawRetransmitTimeout_ = smoothedRtt_ + 4 * rttVariance_ + 201;
    retransmitTimeout_ = std::max(rawRetransmitTimeout_, 250);
}

void RtmfpSession::noteTimeCriticalSent(uint32_t now) {
    lastTimeCriticalSent_ = now;
    if (timeCriticalSendTimer_) return;
    timeCriticalSendTimer_ =
        Ref<Timer>::adopt(instance_.scheduleTimer(kTimeCriticalMs, 0, onTimeCriticalSendTimer, this, 0));
    if (timeCriticalSendTimer_) ++instance_.sessionsSendingTimeCritical;
}

void RtmfpSession::onTimeCriticalSendTimer(Timer* timer, uint32_t now, void* context) {
    auto* self = static_cast<RtmfpSession*>(context);
    if (timeBefore(now, self->lastTimeCriticalSent_ + kTimeCriticalMs)) {
        timer->setDeadline(self->lastTimeCriticalSent_ + kTimeCriticalMs);
        return;
    }
    --self->instance_.sessionsSendingTimeCritical;
    stopTimer(self->timeCriticalSendTimer_);
}

void RtmfpSession::noteTimeCriticalReceived(uint32_t now) {
    uint8_t flags = instance_.packetFlags();
    if (flags & kTimeCriticalFlag) {
        lastTimeCriticalReceived_ = now;
        if (!timeCriticalReceiveTimer_) {
            timeCriticalReceiveTimer_ = Ref<Timer>::adopt(
                instance_.scheduleTimer(kTimeCriticalMs, 0, onTimeCriticalReceiveTimer, this, 0));
            if (timeCriticalReceiveTimer_) ++instance_.sessionsReceivingTimeCritical;
        }
    }
    if (flags & kTimeCriticalReverseFlag)
        lastTimeCriticalReverse_ = now;
    else if (timeBefore(lastTimeCriticalReverse_, now - 1600))
        lastTimeCriticalReverse_ = now - 1600;
}

void RtmfpSession::onTimeCriticalReceiveTimer(Timer* timer, uint32_t now, void* context) {
    auto* self = static_cast<RtmfpSession*>(context);
    if (timeBefore(now, self->lastTimeCriticalReceived_ + kTimeCriticalMs)) {
        timer->setDeadline(self->lastTimeCriticalReceived_ + kTimeCriticalMs);
        return;
    }
    --self->instance_.sessionsReceivingTimeCritical;
    stopTimer(self->timeCriticalReceiveTimer_);
}

bool RtmfpSession::noTimeCriticalTraffic() const {
    return !timeBefore(instance_.now(), lastTimeCriticalReverse_ + kTimeCriticalMs) &&
           !timeCriticalSendTimer_ && instance_.sessionsSendingTimeCritical == 0;
}

// ---- Sending

bool RtmfpSession::enqueueFlow(RtmfpSendFlow* flow, int priority) {
    if (!flow || priority < 0 || priority >= RtmfpInterface::kPriorities || state_ != kOpen) return false;
    IndexList& queue = queues_[priority];
    if (queue.indexOf(flow) < 0 && queue.append(flow) < 0) return false;
    if (bytesInFlight() < congestionWindow_ || (flags_ & kLossDetected)) scheduleAllQueues();
    return true;
}

bool RtmfpSession::scheduleAllQueues() {
    for (int priority = RtmfpInterface::kPriorities - 1; priority >= 0; --priority)
        if (queues_[priority].count() > 0 && !instance_.scheduleSend(this, priority, interfaceId_))
            return false;
    return true;
}

int RtmfpSession::onSendOpportunity(int interfaceId, int, int priority) {
    if (priority < 0 || priority >= RtmfpInterface::kPriorities) return 0;
    if (interfaceId != interfaceId_ || state_ != kOpen) {
        if (state_ != kOpen) queues_[priority].clear();
        return 0;
    }
    Ref<RtmfpSession> keep(this);
    instance_.beginPacket(kMaxPacketLength, false);
    bool acks = false;
    if (flags_ & kAcknowledgeNow) acks = sendAcknowledgements();
    bool data = transmitFromQueue(priority);
    if (data) {
        armRetransmitTimer();
        if (!acks) acks = sendAcknowledgements();
    }
    if (flowsToAcknowledge_.count() == 0) flags_ &= uint16_t(~(kAcknowledgeNow | kDataReceived));
    int result = 0;
    if (data || acks) {
        prepareHeader(true);
        if (instance_.finishPacket(cryptoKey(0, 0), farSessionId_))
            instance_.sendFinished(farAddress_, interfaceId_);
        result = 2;
    }
    return result;
}

bool RtmfpSession::transmitFromQueue(int priority) {
    if ((bytesInFlight() >= congestionWindow_ && !(flags_ & kLossDetected)) ||
        packetsSinceAck_ >= kMaxPacketsBetweenAcks)
        return false;
    IndexList& queue = queues_[priority];
    uint32_t now = instance_.now();
    for (int32_t head = queue.next(0); head > 0;) {
        RtmfpSendFlow* flow = sendFlowIn(queue, head);
        Ref<RtmfpSendFlow> keepFlow(flow);
        int result = flow->transmit(now);
        if (result == 0) {
            int32_t index = queue.indexOf(flow);
            if (index > 0) queue.remove(index);
            head = queue.next(0);
            continue;
        }
        if (result == 1) return false;
        int32_t index = queue.indexOf(flow);
        if (index > 0) queue.moveToBack(index);
        ++nextTransmissionNumber_;
        ++packetsSinceAck_;
        flags_ &= uint16_t(~kLossDetected);
        return true;
    }
    return false;
}

bool RtmfpSession::addInFlight(SendFragment* fragment) {
    if (!fragment || fragment->inFlightHandle >= 0) return false;
    int32_t handle = inFlight_.append(fragment);
    if (handle <= 0) return false;
    fragment->inFlightHandle = handle;
    return true;
}

void RtmfpSession::removeInFlight(SendFragment* fragment) {
    if (!fragment || fragment->inFlightHandle < 0) return;
    int32_t handle = fragment->inFlightHandle;
    fragment->inFlightHandle = -1;
    if (inFlight_.isValidIndex(handle) && inFlight_.at(handle) == fragment) inFlight_.remove(handle);
}

// ---- Retransmission and the window

void RtmfpSession::armRetransmitTimer() {
    uint32_t now = instance_.now();
    uint32_t deadline = now + uint32_t(retransmitTimeout_);
    retransmitDeadline_ = deadline;
    if (!retransmitTimer_)
        retransmitTimer_ = Ref<Timer>::adopt(
            instance_.scheduleTimer(uint32_t(retransmitTimeout_), 0, onRetransmitTimer, this, 0));
    else if (timeBefore(deadline, retransmitTimer_->deadline()))
        retransmitTimer_->setDeadline(deadline);
    if (!(flags_ & kDataOutstanding)) {
        outstandingSince_ = now;
        flags_ |= kDataOutstanding;
    }
}

void RtmfpSession::onRetransmitTimer(Timer* timer, uint32_t now, void* context) {
    auto* self = static_cast<RtmfpSession*>(context);
    if (self->state_ != kOpen) {
        if (timer == self->retransmitTimer_) stopTimer(self->retransmitTimer_);
        return;
    }
    if ((self->flags_ & kDataOutstanding) &&
        !timeBefore(now, self->outstandingSince_ + self->noAckTimeout_)) {
        stopTimer(self->retransmitTimer_);
        self->close(kOrderly);
        return;
    }
    if (timeBefore(now, self->retransmitDeadline_)) {
        timer->setDeadline(self->retransmitDeadline_);
        return;
    }
    Ref<RtmfpSession> keep(self);
    stopTimer(self->retransmitTimer_);
    self->onRetransmitTimeout();
    if ((self->flags_ & kPingOutstanding) && self->state_ == kOpen) {
        self->queue(0x01, nullptr, 0, false);
        self->armRetransmitTimer();
    }
}

void RtmfpSession::onRetransmitTimeout() {
    uint32_t old = congestionWindow_;
    congestionWindow_ = inFlight_.count() > 0 ? 1024 : kMinimumWindow;
    slowStartThreshold_ = std::max(slowStartThreshold_, old * 3 / 4);
    windowAccumulator_ = 0;
    packetsSinceAck_ = 0;
    int grown = int(double(retransmitTimeout_) * 1.414) + 1;
    retransmitTimeout_ = std::min(std::max(10000, rawRetransmitTimeout_), grown);
    // Everything in flight is sent again.
    RetainingList lost;
    lost.appendAll(&inFlight_);
    for (int32_t i = lost.next(0); i > 0; i = lost.next(i)) removeInFlight(inFlightAt(lost, i));
    for (int32_t i = lost.next(0); i > 0; i = lost.next(i)) {
        SendFragment* fragment = inFlightAt(lost, i);
        if (fragment->flow) fragment->flow->onFragmentLost(fragment);
    }
}

void RtmfpSession::onAcknowledged(uint64_t highestTransmission, uint32_t bytesInFlightBefore) {
    bool lostAny = false, walked = false;
    RetainingList lost;
    for (int32_t i = inFlight_.next(0); i > 0;) {
        SendFragment* fragment = inFlightAt(inFlight_, i);
        if (fragment->transmissionNumber > highestTransmission) break;
        int32_t following = inFlight_.next(i);
        walked = true;
        if (++fragment->nakCount >= 3) {
            lost.append(fragment);
            removeInFlight(fragment);
            lostAny = true;
        }
        i = following;
    }
    for (int32_t i = lost.next(0); i > 0; i = lost.next(i)) {
        SendFragment* fragment = inFlightAt(lost, i);
        if (fragment->flow) fragment->flow->onFragmentLost(fragment);
    }
    if (lostAny) {
        flags_ |= kLossDetected;
        updateWindow(bytesInFlightBefore, true);
    } else if (!walked) {
        updateWindow(bytesInFlightBefore, false);
    }
    scheduleAllQueues();
    armRetransmitTimer();
}

void RtmfpSession::updateWindow(uint32_t before, bool loss) {
    bool noTC = noTimeCriticalTraffic();
    bool sendsTC = timeCriticalSendTimer_ != nullptr;
    if (loss) {
        uint32_t threshold =
            (sendsTC || (before >= 67201 && noTC)) ? uint32_t(uint64_t(before) * 7 / 8) : before / 2;
        threshold = std::max(threshold, kMinimumWindow);
        slowStartThreshold_ = congestionWindow_ = threshold;
        windowAccumulator_ = 0;
        return;
    }
    if (congestionWindow_ > before) {
        if (congestionWindow_ > before + kMinimumWindow && !noTC) congestionWindow_ -= 1;
        return;
    }
    uint32_t now = bytesInFlight();
    uint32_t acked = before > now ? before - now : 0;
    uint32_t increase = 0;
    bool slowStart = congestionWindow_ < slowStartThreshold_;
    uint32_t step = std::max<uint32_t>(64, congestionWindow_ / 16);
    if (noTC) {
        if (slowStart) {
            increase = acked;
        } else {
            step = std::min<uint32_t>(step, 4800);
            windowAccumulator_ += acked;
            while (windowAccumulator_ >= step) {
                windowAccumulator_ -= step;
                increase += 48;
            }
        }
    } else if (slowStart && sendsTC) {
        increase = 1 + acked / 4;
    } else {
        step = std::min<uint32_t>(step, (!slowStart && sendsTC) ? 2400 : 4800);
        windowAccumulator_ += acked;
        while (windowAccumulator_ >= step) {
            windowAccumulator_ -= step;
            increase += 24;
        }
    }
    congestionWindow_ = std::max(congestionWindow_ + std::min<uint32_t>(increase, 1500), kMinimumWindow);
}

// ---- Acknowledgement timing

void RtmfpSession::acknowledgeLater(RtmfpRecvFlow* flow) {
    if (flow && flowsToAcknowledge_.indexOf(flow) < 0) flowsToAcknowledge_.append(flow);
    if (flowsToAcknowledge_.count() == 0) return;
    if (flags_ & kAcknowledgeNow) {
        instance_.scheduleSend(this, 3, interfaceId_);
    } else if (!ackTimer_) {
        lastAckSendTime_ = instance_.now() - 1;
        ackTimer_ = Ref<Timer>::adopt(instance_.scheduleTimer(kAckDelayMs, 0, onAckTimer, this, 0));
    }
}

void RtmfpSession::onAckTimer(Timer* timer, uint32_t now, void* context) {
    auto* self = static_cast<RtmfpSession*>(context);
    if (timeBefore(now, self->lastAckSendTime_ + kAckDelayMs)) {
        timer->setDeadline(self->lastAckSendTime_ + kAckDelayMs);
        return;
    }
    stopTimer(self->ackTimer_);
    if (self->flowsToAcknowledge_.count() > 0 && self->state_ == kOpen) {
        self->flags_ |= kAcknowledgeNow;
        self->acknowledgeLater(nullptr);
    }
}

bool RtmfpSession::sendAcknowledgements() {
    if (flowsToAcknowledge_.count() == 0) return false;
    for (int32_t i = flowsToAcknowledge_.next(0); i > 0;) {
        int32_t following = flowsToAcknowledge_.next(i);
        if (!recvFlowIn(flowsToAcknowledge_, i)->writeAcknowledgement()) break;
        flowsToAcknowledge_.remove(i);
        i = following;
    }
    lastAckSendTime_ = instance_.now();
    return true;
}

void RtmfpSession::stopTransmissionTimers() {
    stopTimer(ackTimer_);
    stopTimer(retransmitTimer_);
    if (timeCriticalSendTimer_) --instance_.sessionsSendingTimeCritical;
    if (timeCriticalReceiveTimer_) --instance_.sessionsReceivingTimeCritical;
    stopTimer(timeCriticalSendTimer_);
    stopTimer(timeCriticalReceiveTimer_);
}

void RtmfpSession::setKeepalivePeriod(uint32_t ms) {
    keepalivePeriod_ = ms;
    if (keepaliveTimer_) keepaliveTimer_->setDeadline(instance_.now());
}

// ---- Flows

int32_t RtmfpSession::addSendFlow(RtmfpSendFlow* flow) {
    if (state_ != kOpen || !flow) return -1;
    return sendFlows_.append(flow);
}

void RtmfpSession::removeSendFlow(int32_t id, RtmfpSendFlow* flow) {
    if (id <= 1 || !sendFlows_.isValidIndex(id) || sendFlows_.at(id) != flow) return;
    Ref<RtmfpSendFlow> keepFlow(flow);
    for (int32_t i = inFlight_.next(0); i > 0;) {
        int32_t following = inFlight_.next(i);
        SendFragment* fragment = inFlightAt(inFlight_, i);
        if (fragment->flow == flow) removeInFlight(fragment);
        i = following;
    }
    for (IndexList& queue : queues_) {
        int32_t index = queue.indexOf(flow);
        if (index > 0) queue.remove(index);
    }
    sendFlows_.remove(id);
    flow->detachFromSession();
}

RtmfpSendFlow* RtmfpSession::sendFlowAt(uint64_t id) const {
    if (id <= 1 || id > 0x7fffffff || !sendFlows_.isValidIndex(int32_t(id))) return nullptr;
    return sendFlowIn(sendFlows_, int32_t(id));
}

RtmfpRecvFlow* RtmfpSession::recvFlowAt(uint64_t id) const {
    return static_cast<RtmfpRecvFlow*>(
        static_cast<RefObject*>(recvFlows_.get(uint32_t(id), uint32_t(id >> 32))));
}

void RtmfpSession::removeRecvFlow(RtmfpRecvFlow* flow) {
    if (!flow || recvFlowAt(flow->flowId()) != flow) return;
    Ref<RtmfpRecvFlow> keepFlow(flow);
    int32_t index = flowsToAcknowledge_.indexOf(flow);
    if (index > 0) flowsToAcknowledge_.remove(index);
    recvFlows_.remove(uint32_t(flow->flowId()), uint32_t(flow->flowId() >> 32));
}

void RtmfpSession::queueFlowChunk(int chunkType, const uint8_t* bytes, uint32_t length) {
    if (state_ != kOpen) return;
    queue(chunkType, bytes, length, false);
}

namespace {
int collectRecvFlow(uint32_t, uint32_t, void* value, void* context) {
    static_cast<IndexList*>(context)->append(value);
    return 1;
}
} // namespace

void RtmfpSession::forEachRecvFlow(int (*fn)(RtmfpRecvFlow*, void*), void* context) const {
    RetainingList receiving;
    recvFlows_.forEach(collectRecvFlow, &receiving);
    for (int32_t i = receiving.next(0); i > 0; i = receiving.next(i))
        if (fn(recvFlowIn(receiving, i), context) != 1) break;
}

void RtmfpSession::releaseFlows() {
    Ref<RtmfpSession> keep(this);
    inFlight_.clear();
    flowsToAcknowledge_.clear();
    RetainingList receiving;
    recvFlows_.forEach(collectRecvFlow, &receiving);
    recvFlows_.clear();
    for (int32_t i = receiving.next(0); i > 0; i = receiving.next(i))
        recvFlowIn(receiving, i)->onSessionClosed();
    RetainingList sending;
    sending.appendAll(&sendFlows_);
    sendFlows_.clear();
    for (IndexList& queue : queues_) queue.clear();
    for (int32_t i = sending.next(0); i > 0; i = sending.next(i)) {
        RtmfpSendFlow* flow = sendFlowIn(sending, i);
        flow->detachFromSession();
        flow->closeAndNotify();
    }
}

void RtmfpSession::notifyAddressChange() {
    if (state_ == kOpen) {
        RetainingList sending, receiving;
        sending.appendAll(&sendFlows_);
        recvFlows_.forEach(collectRecvFlow, &receiving);
        for (int32_t i = sending.next(0); i > 0; i = sending.next(i)) sendFlowIn(sending, i)->notify();
        for (int32_t i = receiving.next(0); i > 0; i = receiving.next(i)) recvFlowIn(receiving, i)->notify();
    }
    instance_.postWork(RtmfpWork::kRelease, this, false);
}

// ---- Intake

RtmfpRecvFlow* RtmfpSession::newRecvFlow(uint64_t flowId, const uint8_t* metadata, uint32_t metadataLength,
                                         bool hasReturn, uint64_t returnId, bool reject) {
    FlowMetadataCodec* codec = instance_.codec();
    FlowMetadata* described = nullptr;
    if (!metadata || !codec || !codec->decode(metadata, metadataLength, &described)) reject = true;
    RtmfpListener* listener = instance_.listener();
    RtmfpSendFlow* returnFlow = nullptr;
    uint32_t code = 0;
    if (described && codec->classify(described, &code)) {
        listener = instance_.groupListener;
        if (!listener) reject = true;
        // A group flow names the flow it answers; a stale one is left out.
        if (hasReturn) {
            returnFlow = sendFlowAt(returnId);
            if (returnFlow && !returnFlow->isOpen()) returnFlow = nullptr;
        }
    } else if (hasReturn) {
        returnFlow = sendFlowAt(returnId);
        if (!returnFlow || !returnFlow->isOpen())
            reject = true;
        else
            listener = returnFlow->listener();
    }
    Ref<RtmfpRecvFlow> flow = Ref<RtmfpRecvFlow>::adopt(
        new RtmfpRecvFlow(this, flowId, returnFlow, described, described != nullptr));
    if (listener) flow->setListener(listener);
    if (!recvFlows_.put(flow, uint32_t(flowId), uint32_t(flowId >> 32))) return nullptr;
    addUser();
    flags_ |= kAcknowledgeNow;
    if (reject) {
        flow->close();
    } else {
        flow->listener()->onIncomingFlow(flow);
        if (!flow->isOpen()) flow->close();
    }
    flow.reset();
    return recvFlowAt(flowId);
}

bool RtmfpSession::onUserDataChunk(const uint8_t* chunk, uint32_t length, uint32_t now,
                                   UserDataState* state) {
    const uint8_t* end = chunk + length;
    if (length < 1) return false;
    uint8_t flags = chunk[0];
    const uint8_t* at = chunk + 1;
    uint64_t flowId = 0, sequence = 0, offset = 0;
    uint32_t used = 0;
    if (!(used = decodeVlu(at, &flowId, end))) return false;
    at += used;
    if (!(used = decodeVlu(at, &sequence, end))) return false;
    at += used;
    if (!(used = decodeVlu(at, &offset, end))) return false;
    at += used;
    if (offset > sequence) return false;
    const uint8_t* metadata = nullptr;
    uint32_t metadataLength = 0;
    bool hasReturn = false, reject = false;
    uint64_t returnId = 0;
    if (flags & 0x80) {
        for (;;) {
            uint32_t optionLength = 0;
            if (!(used = decodeVluLength(at, &optionLength, end))) return false;
            at += used;
            if (optionLength == 0) break;
            const uint8_t* optionEnd = at + optionLength;
            uint64_t type = 0;
            if (!(used = decodeVlu(at, &type, optionEnd))) return false;
            const uint8_t* value = at + used;
            if (type == kMetadataOption) {
                metadata = value;
                metadataLength = uint32_t(optionEnd - value);
            } else if (type == kReturnFlowOption) {
                if (!decodeVlu(value, &returnId, optionEnd)) return false;
                hasReturn = true;
            } else if (type < kFirstSkippedOption) {
                reject = true;
            }
            at = optionEnd;
        }
    }
    RtmfpRecvFlow* flow = recvFlowAt(flowId);
    if (!flow) {
        if (recvFlows_.count() >= instance_.maxReceiveFlows) {
            // No state for a flow past the bound: refused outright.
            uint8_t report[2 * kMaxVluLength];
            uint32_t size = encodeVlu(flowId, report);
            size += encodeVlu(0, report + size);
            queue(RtmfpRecvFlow::kFlowException, report, size, false);
            state->flow.reset();
            return true;
        }
        flow = newRecvFlow(flowId, metadata, metadataLength, hasReturn, returnId, reject);
        if (!flow) return false;
    }
    Ref<RtmfpRecvFlow> held(flow);
    if (flow->onUserData(at, uint32_t(end - at), flags, sequence, sequence - offset, now))
        acknowledgeLater(flow);
    state->flow = std::move(held);
    state->sequenceNumber = sequence;
    state->forwardSequence = sequence - offset;
    return true;
}

bool RtmfpSession::onNextUserDataChunk(const uint8_t* chunk, uint32_t length, uint32_t now,
                                       UserDataState* state) {
    if (!state->flow || length < 1 || state->sequenceNumber == UINT64_MAX) return false;
    const uint8_t* end = chunk + length;
    uint8_t flags = chunk[0];
    const uint8_t* at = chunk + 1;
    if (flags & 0x80) {
        for (;;) {
            uint32_t optionLength = 0, used = 0;
            if (!(used = decodeVluLength(at, &optionLength, end))) return false;
            at += used + optionLength;
            if (optionLength == 0) break;
        }
    }
    uint64_t sequence = state->sequenceNumber + 1;
    RtmfpRecvFlow* flow = state->flow;
    if (recvFlowAt(flow->flowId()) != flow) return false;
    if (flow->onUserData(at, uint32_t(end - at), flags, sequence, state->forwardSequence, now))
        acknowledgeLater(flow);
    state->sequenceNumber = sequence;
    return true;
}

bool RtmfpSession::onBufferProbe(const uint8_t* chunk, uint32_t length) {
    uint64_t flowId = 0;
    if (!decodeVlu(chunk, &flowId, chunk + length)) return false;
    if (RtmfpRecvFlow* flow = recvFlowAt(flowId)) {
        flags_ |= kAcknowledgeNow;
        acknowledgeLater(flow);
    }
    return true;
}

bool RtmfpSession::onAcknowledgementChunk(int type, const uint8_t* chunk, uint32_t length,
                                          uint64_t* highest) {
    const uint8_t* end = chunk + length;
    uint32_t flowId = 0, used = 0;
    uint64_t blocks = 0, cumulative = 0;
    const uint8_t* at = chunk;
    if (!(used = decodeVlu32(at, &flowId, end))) return false;
    at += used;
    if (!(used = decodeVlu(at, &blocks, end))) return false;
    at += used;
    if (!(used = decodeVlu(at, &cumulative, end))) return false;
    at += used;
    RtmfpSendFlow* flow = sendFlowAt(flowId);
    if (!flow) return true;
    uint32_t bufferBytes = blocks >= 0x400000 ? 0xffffffffu : uint32_t(blocks * 1024);
    Ref<RtmfpSendFlow> keepFlow(flow);
    bool ok = flow->onAcknowledgement(type, bufferBytes, cumulative, at, end, highest);
    return ok;
}

bool RtmfpSession::onFlowException(const uint8_t* chunk, uint32_t length) {
    const uint8_t* end = chunk + length;
    uint32_t flowId = 0, used = 0;
    uint64_t code = 0;
    if (!(used = decodeVlu32(chunk, &flowId, end))) return false;
    if (!decodeVlu(chunk + used, &code, end)) return false;
    if (RtmfpSendFlow* flow = sendFlowAt(flowId)) {
        Ref<RtmfpSendFlow> keepFlow(flow);
        flow->onException(code);
    }
    return true;
}

} // namespace rtmfp
