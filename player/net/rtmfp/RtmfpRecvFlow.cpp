#include "player/net/rtmfp/RtmfpRecvFlow.h"

#include <algorithm>
#include <cstring>

#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace rtmfp {

namespace {

int32_t recvFragmentSize(void* element) {
    return int32_t(static_cast<RecvFragment*>(static_cast<RefObject*>(element))->length());
}

RecvFragment* recvFragmentIn(const IndexList& list, int32_t index) {
    return static_cast<RecvFragment*>(static_cast<RefObject*>(list.at(index)));
}

uint32_t chargeOf(uint32_t length) {
    return std::max(length, RtmfpRecvFlow::kMinFragmentCharge);
}

// The receive-side flags of a chunk's fragment.
uint8_t fragmentFlagsOf(uint8_t chunkFlags) {
    uint8_t flags = 0;
    switch (chunkFlags & 0x30) {
    case 0x00:
        flags = RecvFragment::kFirst | RecvFragment::kLast | RecvFragment::kComplete;
        break;
    case 0x10:
        flags = RecvFragment::kFirst;
        break;
    case 0x20:
        flags = RecvFragment::kLast;
        break;
    default:
        break;
    }
    if (chunkFlags & 0x02)
        flags |=
            RecvFragment::kAbandoned | RecvFragment::kFirst | RecvFragment::kLast | RecvFragment::kComplete;
    if (chunkFlags & 0x01) flags |= RecvFragment::kFinal;
    return flags;
}

int countMissing(uint64_t low, uint64_t high, void* context) {
    auto* span = static_cast<uint64_t*>(context);
    // span: [from, to, present]
    uint64_t a = std::max(low, span[0]), b = std::min(high, span[1]);
    if (a <= b) span[2] += b - a + 1;
    return 1;
}

} // namespace

bool RecvFragment::setData(const uint8_t* bytes, uint32_t length) {
    if (!bytes && length) return false;
    if (length > kInlineBytes) {
        large_ = Ref<Blob>::adopt(new Blob);
        if (!large_->append(bytes, length)) return false;
    } else if (length) {
        std::memcpy(inline_, bytes, length);
    }
    length_ = length;
    return true;
}

RtmfpRecvFlow::RtmfpRecvFlow(RtmfpSession* session, uint64_t flowId, RtmfpSendFlow* returnFlow,
                             FlowMetadata* metadata, bool described)
    : RtmfpFlow(&session->instance()), metadata_(Ref<FlowMetadata>::adopt(metadata)), flowId_(flowId),
      reassembly_(retainObject, releaseObject, recvFragmentSize), returnFlow_(returnFlow),
      flags_(uint8_t(kPending | (described ? kDescribed : 0))) {
    setSession(session);
}

RtmfpRecvFlow::~RtmfpRecvFlow() {
    stopTimer(lingerTimer_);
    stopTimer(exceptionTimer_);
    // A described flow's metadata goes back to the codec that made it.
    if (metadata_ && (flags_ & kDescribed) && instance_->codec())
        instance_->codec()->release(metadata_.give());
}

void RtmfpRecvFlow::notify() {
    if (isOpen() && listener_) listener_->onRecvFlowNotify(this, userContext_);
}

RtmfpSendFlow* RtmfpRecvFlow::returnFlow() const {
    return returnFlow_ && returnFlow_->isOpen() ? returnFlow_.get() : nullptr;
}

bool RtmfpRecvFlow::accept(uint32_t bufferCapacity, void* userContext, int receiveMode) {
    if (!(flags_ & kPending) || receiveMode < kSequenced || receiveMode > kHold) return false;
    flags_ = uint8_t((flags_ & ~kPending) | kOpen);
    bufferCapacity_ = bufferCapacity;
    userContext_ = userContext;
    receiveMode_ = receiveMode;
    return true;
}

bool RtmfpRecvFlow::setReceiveMode(int mode) {
    if (!isOpen() || mode < kSequenced || mode > kHold) return false;
    if (mode != receiveMode_) {
        receiveMode_ = mode;
        instance_->postWork(RtmfpWork::kDeliverPending, this, true);
    }
    return true;
}

uint32_t RtmfpRecvFlow::availableBlocks() const {
    uint32_t capacityBlocks = bufferCapacity_ > 0xfffffc00u ? 0x3fffffu : (bufferCapacity_ + 1023) / 1024;
    uint32_t used = bufferedBytes() / 1024;
    if (capacityBlocks > used) return capacityBlocks - used;
    return bufferCapacity_ != 0 && receiveMode_ != kHold ? 1 : 0;
}

// ---- Intake

bool RtmfpRecvFlow::wouldOverflow(uint64_t sequenceNumber, uint32_t length) const {
    uint64_t after = charged_ + chargeOf(length);
    if (after <= bufferCapacity_) return false;
    // The fragment the head waits for may go one fragment past the
    // capacity, so that a buffer full of later fragments still completes.
    return !(sequenceNumber == cumulative_ + 1 &&
             after <= uint64_t(bufferCapacity_) + RtmfpSendFlow::kFragmentSize + kMinFragmentCharge);
}

bool RtmfpRecvFlow::onUserData(const uint8_t* bytes, uint32_t length, uint8_t chunkFlags,
                               uint64_t sequenceNumber, uint64_t forwardSequence, uint32_t now) {
    RtmfpSession* session = session_;
    if (!session) return false;
    if (received_.isEmpty() || lastAdvertisedBlocks_ <= 1) session->setAcknowledgeNow();
    if ((flags_ & kFinalSeen) && sequenceNumber > finalSequence_) return false;
    Ref<RtmfpRecvFlow> keep(this);
    int32_t completed = 0;
    if (sequenceNumber <= cumulative_ || received_.contains(sequenceNumber)) {
        session->setAcknowledgeNow();
    } else {
        bool abandonOnly = (chunkFlags & 0x02) && !(chunkFlags & 0x01);
        if (!abandonOnly) {
            bool opensRange = sequenceNumber != cumulative_ + 1 && !received_.contains(sequenceNumber - 1) &&
                              !received_.contains(sequenceNumber + 1);
            bool tooManyRanges = opensRange && received_.rangeCount() >= instance_->maxReceiveRanges;
            bool stored = isOpen() && !(chunkFlags & 0x02);
            if (tooManyRanges || (stored && wouldOverflow(sequenceNumber, length))) {
                // As if it never arrived: the sender sends it again.
                ++droppedFragments_;
                ++instance_->droppedFragments;
                session->setAcknowledgeNow();
                return true;
            }
            if (sequenceNumber == cumulative_ + 1 && received_.isEmpty())
                cumulative_ = sequenceNumber;
            else
                received_.add(sequenceNumber);
            countBytes(length, 1, 0, now);
            if (isOpen()) completed = insertFragment(bytes, length, chunkFlags, sequenceNumber);
        }
    }
    if (forwardSequence > cumulative_) {
        uint64_t span[3] = {cumulative_ + 1, forwardSequence, 0};
        received_.forEachRange(countMissing, span);
        uint64_t missing = forwardSequence - cumulative_ - span[2];
        if (missing) countBytes(0, 0, missing, now);
        cumulative_ = forwardSequence;
    }
    if (!received_.isEmpty()) {
        received_.removeRange(0, cumulative_);
        const Range* first = received_.firstRange();
        if (first && first->low <= cumulative_ + 1) {
            cumulative_ = std::max(cumulative_, first->high);
            received_.removeRange(0, cumulative_);
        }
    }
    if ((chunkFlags & 0x01) && !(flags_ & kFinalSeen)) {
        flags_ |= kFinalSeen;
        finalSequence_ = sequenceNumber;
        session->setAcknowledgeNow();
    }
    if ((flags_ & kFinalSeen) && received_.isEmpty() && cumulative_ >= finalSequence_ &&
        !(flags_ & kComplete)) {
        flags_ |= kComplete;
        stopTimer(exceptionTimer_);
        lingerTimer_ = Ref<Timer>::adopt(instance_->scheduleTimer(kLingerMs, 0, onLingerTimer, this, 0));
    }
    if (isOpen())
        deliver(completed);
    else if (flags_ & kClosedByOwner)
        flags_ |= kDataAfterClose;
    if (!isOpen() || !received_.isEmpty()) session->setAcknowledgeNow();
    return true;
}

int32_t RtmfpRecvFlow::insertFragment(const uint8_t* bytes, uint32_t length, uint8_t chunkFlags,
                                      uint64_t sequenceNumber) {
    uint8_t flags = fragmentFlagsOf(chunkFlags);
    if (flags & RecvFragment::kAbandoned) return 0;
    int32_t before = reassembly_.previous(0);
    while (before > 0 && recvFragmentIn(reassembly_, before)->sequenceNumber > sequenceNumber)
        before = reassembly_.previous(before);
    Ref<RecvFragment> fragment = Ref<RecvFragment>::adopt(new RecvFragment);
    if (!fragment->setData(bytes, length)) return 0;
    fragment->sequenceNumber = sequenceNumber;
    fragment->fragmentFlags = flags;
    fragment->runBytes = length;
    int32_t index = reassembly_.insertAfter(fragment, before);
    if (index <= 0) return 0;
    charged_ += chargeOf(length);
    fragment->runFirst = fragment->runLast = index;
    int32_t first = index;
    if (!(flags & RecvFragment::kFirst) && before > 0) {
        RecvFragment* previous = recvFragmentIn(reassembly_, before);
        if (previous->sequenceNumber + 1 == sequenceNumber &&
            !(previous->fragmentFlags & RecvFragment::kLast)) {
            first = previous->runFirst;
            RecvFragment* head = recvFragmentIn(reassembly_, first);
            head->runLast = index;
            head->runBytes += length;
            fragment->runFirst = first;
        }
    }
    int32_t after = reassembly_.next(index);
    if (!(flags & RecvFragment::kLast) && after > 0) {
        RecvFragment* following = recvFragmentIn(reassembly_, after);
        if (following->sequenceNumber == sequenceNumber + 1 &&
            !(following->fragmentFlags & RecvFragment::kFirst)) {
            RecvFragment* head = recvFragmentIn(reassembly_, first);
            int32_t last = following->runLast;
            head->runLast = last;
            head->runBytes += (first == index ? 0 : 0) + following->runBytes;
            recvFragmentIn(reassembly_, last)->runFirst = first;
        }
    }
    RecvFragment* head = recvFragmentIn(reassembly_, first);
    RecvFragment* tail = recvFragmentIn(reassembly_, head->runLast);
    if ((head->fragmentFlags & RecvFragment::kFirst) && (tail->fragmentFlags & RecvFragment::kLast)) {
        head->fragmentFlags |= RecvFragment::kComplete;
        return first;
    }
    return 0;
}

// ---- Delivery

void RtmfpRecvFlow::removeRun(int32_t first) {
    int32_t last = recvFragmentIn(reassembly_, first)->runLast;
    for (int32_t i = first; i > 0;) {
        int32_t following = reassembly_.next(i);
        charged_ -= std::min<uint64_t>(charged_, chargeOf(recvFragmentIn(reassembly_, i)->length()));
        reassembly_.remove(i);
        if (i == last) break;
        i = following;
    }
}

bool RtmfpRecvFlow::deliverMessage(int32_t first) {
    if (receiveMode_ == kHold || !reassembly_.isValidIndex(first)) return false;
    RecvFragment* head = recvFragmentIn(reassembly_, first);
    RecvFragment* tail = recvFragmentIn(reassembly_, head->runLast);
    if (!(head->fragmentFlags & RecvFragment::kComplete)) {
        // Its missing parts were abandoned: it can never complete.
        if (tail->sequenceNumber < cumulative_) {
            removeRun(first);
            return true;
        }
        return false;
    }
    if (head->sequenceNumber > cumulative_ && receiveMode_ != kImmediate) return false;
    uint64_t sequence = head->sequenceNumber;
    uint32_t count = uint32_t(tail->sequenceNumber - head->sequenceNumber + 1);
    bool abandoned = false;
    if (first == head->runLast) {
        abandoned = head->fragmentFlags & RecvFragment::kAbandoned;
        Ref<RecvFragment> held(head);
        removeRun(first);
        if (!abandoned && listener_)
            listener_->onFlowMessage(this, userContext_, head->bytes(), head->length(), sequence, 1);
        return true;
    }
    Blob& buffer = instance_->reassemblyBuffer();
    if (buffer.length() < head->runBytes && !buffer.setLength(head->runBytes)) return false;
    uint32_t at = 0;
    for (int32_t i = first; i > 0; i = reassembly_.next(i)) {
        RecvFragment* fragment = recvFragmentIn(reassembly_, i);
        abandoned = abandoned || (fragment->fragmentFlags & RecvFragment::kAbandoned);
        if (fragment->length()) std::memcpy(buffer.bytes() + at, fragment->bytes(), fragment->length());
        at += fragment->length();
        if (i == head->runLast) break;
    }
    removeRun(first);
    if (!abandoned && listener_)
        listener_->onFlowMessage(this, userContext_, buffer.bytes(), at, sequence, count);
    return true;
}

void RtmfpRecvFlow::deliver(int32_t completed) {
    if (!isOpen()) return;
    Ref<RtmfpRecvFlow> keep(this);
    for (int32_t head = reassembly_.next(0); head > 0 && isOpen() && deliverMessage(head);
         head = reassembly_.next(0)) {
    }
    if (completed && isOpen() && reassembly_.isValidIndex(completed) &&
        recvFragmentIn(reassembly_, completed)->runFirst == completed)
        deliverMessage(completed);
    if (isOpen() && (flags_ & kComplete) && reassembly_.count() == 0) {
        flags_ &= uint8_t(~kOpen);
        if (listener_) listener_->onRecvFlowClosed(this, userContext_, 0);
    }
}

void RtmfpRecvFlow::deliverPending() {
    Ref<RtmfpRecvFlow> keep(this);
    uint32_t before = bufferedBytes();
    deliver(0);
    instance_->postWork(RtmfpWork::kRelease, this, false);
    if (bufferedBytes() != before && session_) {
        session_->setAcknowledgeNow();
        session_->acknowledgeLater(this);
    }
}

// ---- Acknowledgements

bool RtmfpRecvFlow::writeAcknowledgement() {
    RtmfpInstance& writer = *instance_;
    if (!isOpen() && !(flags_ & kComplete)) {
        bool ok = writer.beginChunk(kFlowException) && writer.writeVluInChunk(flowId_) &&
                  writer.writeVluInChunk(uint64_t(exceptionCode_)) && writer.endChunkWith(nullptr, 0);
        if (!ok) {
            writer.dropChunk();
            return false;
        }
    }
    uint32_t available = availableBlocks();
    bool ok = writer.beginChunk(RtmfpSendFlow::kAckRanges) && writer.writeVluInChunk(flowId_) &&
              writer.writeVluInChunk(available) && writer.writeVluInChunk(cumulative_);
    if (!ok) {
        writer.dropChunk();
        return false;
    }
    // As many ranges as the packet holds; the rest are acknowledged later.
    uint64_t previousEnd = cumulative_;
    for (int32_t i = received_.ranges().next(0); i > 0; i = received_.ranges().next(i)) {
        const Range* range = static_cast<const Range*>(static_cast<RefObject*>(received_.ranges().at(i)));
        uint32_t mark = writer.writtenLength();
        if (!writer.writeVluInChunk(range->low - previousEnd - 2) ||
            !writer.writeVluInChunk(range->high - range->low)) {
            writer.truncateTo(mark);
            break;
        }
        previousEnd = range->high;
    }
    if (!writer.endChunkWith(nullptr, 0)) {
        writer.dropChunk();
        return false;
    }
    lastAdvertisedBlocks_ = int(available);
    return true;
}

// ---- Closing

void RtmfpRecvFlow::close() {
    if (flags_ & kClosedByOwner) return;
    Ref<RtmfpRecvFlow> keep(this);
    bool wasPending = flags_ & kPending;
    flags_ = uint8_t((flags_ | kClosedByOwner) & ~(kOpen | kPending));
    exceptionCode_ = 0;
    // Nothing more is delivered: the held data goes.
    reassembly_.clear();
    charged_ = 0;
    if (!(flags_ & kComplete) && !wasPending && session_ && session_->state() == RtmfpSession::kOpen &&
        !exceptionTimer_)
        exceptionTimer_ = Ref<Timer>::adopt(
            instance_->scheduleTimer(0, session_->retransmitTimeout(), onExceptionTimer, this, 0));
}

void RtmfpRecvFlow::sendExceptionReport() {
    if (!session_) return;
    uint8_t chunk[2 * kMaxVluLength];
    uint32_t length = encodeVlu(flowId_, chunk);
    length += encodeVlu(uint64_t(exceptionCode_), chunk + length);
    session_->queueFlowChunk(kFlowException, chunk, length);
}

void RtmfpRecvFlow::onExceptionTimer(Timer* timer, uint32_t now, void* context) {
    auto* self = static_cast<RtmfpRecvFlow*>(context);
    RtmfpSession* session = self->session_;
    if (!session || session->state() != RtmfpSession::kOpen ||
        (self->flags_ & (kComplete | kDataAfterClose))) {
        if (timer == self->exceptionTimer_) stopTimer(self->exceptionTimer_);
        return;
    }
    self->sendExceptionReport();
    timer->setDeadline(now + 2 * uint32_t(session->retransmitTimeout()));
    session->armRetransmitTimer();
}

void RtmfpRecvFlow::onLingerTimer(Timer*, uint32_t, void* context) {
    auto* self = static_cast<RtmfpRecvFlow*>(context);
    Ref<RtmfpRecvFlow> keep(self);
    stopTimer(self->lingerTimer_);
    if (Ref<RtmfpSession> session = self->session_) {
        session->removeRecvFlow(self);
        session->removeUser();
    }
}

void RtmfpRecvFlow::onSessionClosed() {
    Ref<RtmfpRecvFlow> keep(this);
    stopTimer(lingerTimer_);
    stopTimer(exceptionTimer_);
    if (isOpen()) {
        flags_ &= uint8_t(~kOpen);
        reassembly_.clear();
        charged_ = 0;
        if (listener_) listener_->onRecvFlowClosed(this, userContext_, 1);
    }
}

} // namespace rtmfp
