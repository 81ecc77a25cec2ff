#include "player/net/rtmfp/RtmfpSendFlow.h"

#include <algorithm>
#include <cstring>

#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace rtmfp {

namespace {

int32_t fragmentDataSize(void* element) {
    return int32_t(static_cast<SendFragment*>(static_cast<RefObject*>(element))->length());
}

SendFragment* fragmentIn(const IndexList& list, int32_t index) {
    return static_cast<SendFragment*>(static_cast<RefObject*>(list.at(index)));
}

RtmfpSession* candidateIn(const IndexList& list, int32_t index) {
    return static_cast<RtmfpSession*>(static_cast<RefObject*>(list.at(index)));
}

bool addressListed(const IndexList* list, const NetAddress& address) {
    if (!list) return false;
    for (int32_t i = list->next(0); i > 0; i = list->next(i))
        if (static_cast<NetAddress*>(static_cast<RefObject*>(list->at(i)))->equals(&address)) return true;
    return false;
}

} // namespace

bool SendFragment::setData(const uint8_t* bytes, uint32_t length) {
    if (length > kCapacity || (!bytes && length)) return false;
    if (length) std::memcpy(bytes_, bytes, length);
    length_ = length;
    return true;
}

RtmfpSendFlow::RtmfpSendFlow(RtmfpInstance* instance, void* userContext, const uint8_t* peerKey,
                             uint32_t peerKeyLength, const uint8_t* options, uint32_t optionsLength,
                             uint32_t bufferCapacity, int priority)
    : RtmfpFlow(instance), candidates_(retainObject, releaseObject), bufferCapacity_(bufferCapacity),
      priority_(std::clamp(priority, 0, 7)), sendQueue_(retainObject, releaseObject, fragmentDataSize) {
    userContext_ = userContext;
    if (peerKey) peerKey_ = Ref<Blob>::adopt(new Blob(peerKey, peerKeyLength, 0));
    if (options && optionsLength) options_ = Ref<Blob>::adopt(new Blob(options, optionsLength, 0));
    if (!peerKey_) triedAddresses_ = Ref<IndexList>::adopt(new IndexList(retainObject, releaseObject));
}

RtmfpSendFlow::~RtmfpSendFlow() {
    stopTimer(probeTimer_);
    stopTimer(lingerTimer_);
    for (int32_t i = sendQueue_.next(0); i > 0; i = sendQueue_.next(i))
        fragmentIn(sendQueue_, i)->flow = nullptr;
    sendQueue_.clear();
}

bool RtmfpSendFlow::sessionOpen() const {
    return session_ && session_->state() == RtmfpSession::kOpen;
}

const SendFragment* RtmfpSendFlow::queuedAt(int32_t position) const {
    int32_t i = sendQueue_.next(0);
    while (i > 0 && position-- > 0) i = sendQueue_.next(i);
    return i > 0 ? fragmentIn(sendQueue_, i) : nullptr;
}

double RtmfpSendFlow::instantaneousQuality() const {
    if (sendQueue_.count() == 0) return 1.0;
    return goodCount() ? 1.0 : 0.0;
}

void RtmfpSendFlow::notify() {
    if (isOpen() && listener_) listener_->onSendFlowNotify(this, userContext_);
}

// ---- Writing

bool RtmfpSendFlow::write(const uint8_t* bytes, uint32_t length, const MessageLimits* limits) {
    if (!isOpen() || !sessionOpen() || (!bytes && length)) return false;
    Ref<MessageLifetime> message = Ref<MessageLifetime>::adopt(new MessageLifetime);
    if (limits) {
        message->startWithin = limits->startWithin;
        message->finishWithin = limits->finishWithin;
        message->flags = MessageLifetime::kLimited;
    }
    uint32_t size = options_ && options_->length() + 1 < kFragmentSize
                        ? kFragmentSize - 1 - options_->length()
                    : options_ ? 1
                               : kFragmentSize;
    uint32_t at = instance_->now();
    uint32_t offset = 0;
    do {
        uint32_t piece = std::min(size, length - offset);
        Ref<SendFragment> fragment = Ref<SendFragment>::adopt(new SendFragment);
        if (!fragment->setData(bytes + offset, piece)) break;
        fragment->sequenceNumber = nextSequence_++;
        fragment->flow = this;
        fragment->message = message;
        fragment->createdAt = at;
        fragment->firstSentAt = at - 1;
        bool first = offset == 0;
        offset += piece;
        bool last = offset >= length;
        fragment->fragmentFlags = first && last ? SendFragment::kWhole
                                  : first       ? SendFragment::kFirst
                                  : last        ? SendFragment::kLast
                                                : SendFragment::kMiddle;
        sendQueue_.append(fragment);
    } while (offset < length);
    message.reset();
    requestSend();
    return true;
}

bool RtmfpSendFlow::addOption(uint64_t type, const uint8_t* bytes, uint32_t length) {
    if (nextSequence_ > 1 || (!bytes && length)) return false;
    if (!options_) options_ = Ref<Blob>::adopt(new Blob);
    if (appendOption(type, bytes, length, options_)) return true;
    if (options_->length() == 0) options_.reset();
    return false;
}

bool RtmfpSendFlow::setReturnFlow(RtmfpRecvFlow* flow) {
    if (!flow || !sessionOpen() || flow->session() != session_ || nextSequence_ != 1) return false;
    uint8_t id[kMaxVluLength];
    return addOption(kReturnFlowOption, id, encodeVlu(flow->flowId(), id));
}

bool RtmfpSendFlow::isWritable() const {
    return sessionOpen() && isOpen() && uint32_t(sendQueue_.total()) < bufferCapacity_;
}

void RtmfpSendFlow::notifyWhenWritable() {
    flags_ |= kWantWritable;
    checkWritable();
}

void RtmfpSendFlow::checkWritable() {
    if ((flags_ & kWantWritable) && !(flags_ & kWritablePosted) && isWritable()) {
        flags_ |= kWritablePosted;
        instance_->postWork(RtmfpWork::kSendFlowWritable, this, true);
    }
}

void RtmfpSendFlow::deliverWritable() {
    Ref<RtmfpSendFlow> keep(this);
    while ((flags_ & kWantWritable) && isWritable()) {
        int again = listener_ ? listener_->onSendFlowWritable(this, userContext_) : 0;
        flags_ = uint8_t(again ? flags_ | kWantWritable : flags_ & ~kWantWritable);
    }
    flags_ &= uint8_t(~kWritablePosted);
    instance_->postWork(RtmfpWork::kRelease, this, false);
}

// ---- Expiry

bool RtmfpSendFlow::expired(SendFragment* fragment, uint32_t now) const {
    MessageLifetime* message = fragment->message;
    if (!message) return false;
    if (message->flags & MessageLifetime::kAbandoned) return true;
    if (!(message->flags & MessageLifetime::kLimited)) return false;
    bool out = false;
    if (fragment->transmissions == 0) {
        out = message->startWithin != MessageLifetime::kNoLimit &&
              timeBefore(fragment->createdAt + uint32_t(message->startWithin), now);
    } else {
        out = message->finishWithin != MessageLifetime::kNoLimit &&
              timeBefore(fragment->firstSentAt + uint32_t(message->finishWithin), now);
    }
    if (out) message->flags |= MessageLifetime::kAbandoned;
    return out;
}

void RtmfpSendFlow::abandonQueued(uint32_t olderThan) {
    uint32_t at = instance_->now();
    for (int32_t i = sendQueue_.next(0); i > 0; i = sendQueue_.next(i)) {
        SendFragment* fragment = fragmentIn(sendQueue_, i);
        if (olderThan > 0 && at - fragment->createdAt < olderThan) break;
        if (fragment->message) fragment->message->flags |= MessageLifetime::kAbandoned;
    }
}

// ---- Transmission

bool RtmfpSendFlow::requestSend() {
    if (!sessionOpen()) return false;
    if (bytesInFlight_ < farWindow_ || (flags_ & kExceptionReceived) || farWindow_ == 0)
        return session_->enqueueFlow(this, priority_);
    return true;
}

int RtmfpSendFlow::transmit(uint32_t now) {
    if (!session_ || flowId_ <= 0) return 0;
    if (bytesInFlight_ >= farWindow_ && !(flags_ & kExceptionReceived)) {
        if (farWindow_ == 0 && !probeTimer_ && sessionOpen() &&
            !(flags_ & (kLingering | kExceptionReceived))) {
            probeInterval_ = 0;
            probeTimer_ = Ref<Timer>::adopt(instance_->scheduleTimer(0, 0, onProbeTimer, this, 0));
        }
        return 0;
    }
    Ref<RtmfpSendFlow> keep(this);
    bool wrote = false;
    bool optionsDone = false;
    bool headRun = true;
    int32_t abandonedIndex = 0;
    uint64_t previousWritten = 0;
    int result = -1;
    for (int32_t i = sendQueue_.next(0); i > 0;) {
        int32_t following = sendQueue_.next(i);
        SendFragment* fragment = fragmentIn(sendQueue_, i);
        bool abandoned = fragment->fragmentFlags & SendFragment::kAbandon;
        if (fragment->inFlightHandle >= 0) {
            if (!abandoned) headRun = false;
            i = following;
            continue;
        }
        if (!abandoned && expired(fragment, now)) {
            fragment->fragmentFlags |= SendFragment::kAbandon;
            abandoned = true;
            countBytes(0, 0, 1, now);
        }
        if (abandoned) {
            // Of a run of abandoned fragments at the head only the last is
            // kept, to be sent without data when nothing else is pending.
            if (headRun && !wrote) {
                if (fragment->sequenceNumber > forwardSequence_) forwardSequence_ = fragment->sequenceNumber;
                if (abandonedIndex) removeFragment(abandonedIndex);
                abandonedIndex = i;
            }
            i = following;
            continue;
        }
        headRun = false;
        bool continuation = wrote && fragment->sequenceNumber == previousWritten + 1;
        if (!writeFragment(fragment, now, continuation, optionsDone)) {
            result = wrote ? 2 : 1;
            break;
        }
        optionsDone = optionsDone || options_;
        wrote = true;
        previousWritten = fragment->sequenceNumber;
        i = following;
    }
    if (result < 0) {
        if (wrote)
            result = 2;
        else if (abandonedIndex)
            result = writeFragment(fragmentIn(sendQueue_, abandonedIndex), now, false, false) ? 2 : 1;
        else
            result = 0;
    }
    return result;
}

bool RtmfpSendFlow::writeFragment(SendFragment* fragment, uint32_t now, bool continuation, bool optionsDone) {
    RtmfpInstance& writer = *instance_;
    bool withOptions = options_ && !optionsDone;
    bool abandoned = fragment->fragmentFlags & SendFragment::kAbandon;
    uint8_t flags = uint8_t(fragment->fragmentFlags | (withOptions ? 0x80 : 0));
    bool ok = writer.beginChunk(continuation ? kNextUserData : kUserData) && writer.writeBytes(&flags, 1);
    if (ok && !continuation)
        ok = writer.writeVluInChunk(uint64_t(flowId_)) && writer.writeVluInChunk(fragment->sequenceNumber) &&
             writer.writeVluInChunk(fragment->sequenceNumber - forwardSequence_);
    if (ok && withOptions)
        ok = writer.writeBytes(options_->bytes(), options_->length()) && writer.writeVluInChunk(0);
    if (ok && !abandoned) ok = writer.writeBytes(fragment->bytes(), fragment->length());
    ok = ok && writer.endChunkWith(nullptr, 0);
    if (ok) {
        fragment->wireBytes = abandoned ? 0 : int(fragment->length());
        fragment->chunkLength = int(writer.chunkPayloadLength());
        ok = session_->addInFlight(fragment);
    }
    if (!ok) {
        writer.dropChunk();
        return false;
    }
    if (fragment->transmissions == 0) fragment->firstSentAt = now;
    fragment->transmissionNumber = session_->nextTransmissionNumber();
    fragment->nakCount = 0;
    ++fragment->transmissions;
    bytesInFlight_ += uint32_t(fragment->wireBytes);
    if (priority_ > 3) {
        writer.addPacketFlags(RtmfpSession::kTimeCriticalFlag);
        session_->noteTimeCriticalSent(now);
    }
    return true;
}

void RtmfpSendFlow::onFragmentLost(SendFragment* fragment) {
    bytesInFlight_ -= std::min(bytesInFlight_, uint32_t(fragment->wireBytes));
    requestSend();
}

void RtmfpSendFlow::removeFragment(int32_t index) {
    SendFragment* fragment = fragmentIn(sendQueue_, index);
    if (fragment->inFlightHandle >= 0 && session_) {
        bytesInFlight_ -= std::min(bytesInFlight_, uint32_t(fragment->wireBytes));
        session_->removeInFlight(fragment);
    }
    fragment->flow = nullptr;
    sendQueue_.remove(index);
}

// ---- Acknowledgements

void RtmfpSendFlow::acknowledge(int32_t index, uint64_t* highest, uint64_t* bytes, uint64_t* count) {
    SendFragment* fragment = fragmentIn(sendQueue_, index);
    if (highest && fragment->transmissionNumber > *highest) *highest = fragment->transmissionNumber;
    *bytes += fragment->length();
    *count += 1;
    removeFragment(index);
}

// Acknowledges the queued fragments numbered low..high from queue index
// from on; answers where the next range's walk starts (0 at the end).
int32_t RtmfpSendFlow::acknowledgeRange(int32_t from, uint64_t low, uint64_t high, uint64_t* highest,
                                        uint64_t* bytes, uint64_t* count) {
    int32_t i = from;
    while (i > 0) {
        SendFragment* fragment = fragmentIn(sendQueue_, i);
        if (fragment->sequenceNumber > high) return i;
        int32_t following = sendQueue_.next(i);
        if (fragment->sequenceNumber >= low) acknowledge(i, highest, bytes, count);
        i = following;
    }
    return 0;
}

bool RtmfpSendFlow::onAcknowledgement(int chunkType, uint32_t bufferBytes, uint64_t cumulative,
                                      const uint8_t* body, const uint8_t* bodyEnd,
                                      uint64_t* highestTransmission) {
    if (cumulative >= nextSequence_) return false;
    Ref<RtmfpSendFlow> keep(this);
    options_.reset();
    farWindow_ = bufferBytes;
    if (bufferBytes) stopTimer(probeTimer_);
    if (cumulative > forwardSequence_) forwardSequence_ = cumulative;
    uint64_t bytes = 0, count = 0;
    int32_t at = acknowledgeRange(sendQueue_.next(0), 0, cumulative, highestTransmission, &bytes, &count);
    if (chunkType == kAckBitmap) {
        uint64_t base = cumulative + 2;
        for (const uint8_t* p = body; p && p < bodyEnd && at > 0; ++p, base += 8) {
            uint8_t bits = *p;
            if (bits == 0xff) {
                at = acknowledgeRange(at, base, base + 7, highestTransmission, &bytes, &count);
                continue;
            }
            for (int bit = 0; bit < 8 && at > 0; ++bit)
                if (bits & (1u << bit))
                    at = acknowledgeRange(at, base + bit, base + bit, highestTransmission, &bytes, &count);
        }
    } else {
        uint64_t previousEnd = cumulative;
        for (const uint8_t* p = body; p && p < bodyEnd && at > 0;) {
            uint64_t holes = 0, received = 0;
            uint32_t used = decodeVlu(p, &holes, bodyEnd);
            if (!used) break;
            p += used;
            used = decodeVlu(p, &received, bodyEnd);
            if (!used) break;
            p += used;
            uint64_t start = previousEnd + holes + 2;
            uint64_t end = start + received;
            // Numbers that wrap are no acknowledgement of anything queued.
            if (start <= previousEnd || end < start) break;
            at = acknowledgeRange(at, start, end, highestTransmission, &bytes, &count);
            previousEnd = end;
        }
    }
    countBytes(bytes, count, 0, instance_->now());
    checkWritable();
    lingerCheck();
    requestSend();
    return true;
}

void RtmfpSendFlow::lingerCheck() {
    if (isOpen() || lingerTimer_ || !sessionOpen() || sendQueue_.count() > 0) return;
    lingerTimer_ = Ref<Timer>::adopt(instance_->scheduleTimer(kLingerMs, 0, onLingerTimer, this, 0));
    flags_ |= kLingering;
    session_->removeUser();
}

void RtmfpSendFlow::onLingerTimer(Timer*, uint32_t, void* context) {
    auto* self = static_cast<RtmfpSendFlow*>(context);
    Ref<RtmfpSendFlow> keep(self);
    stopTimer(self->lingerTimer_);
    if (self->session_ && self->flowId_ > 0) self->session_->removeSendFlow(self->flowId_, self);
}

void RtmfpSendFlow::onException(uint64_t code) {
    if (flags_ & kExceptionReceived) return;
    Ref<RtmfpSendFlow> keep(this);
    flags_ |= kExceptionReceived;
    if (isOpen()) {
        close();
        if (flags_ & kReported)
            listener_->onSendFlowClosed(this, userContext_, int(code > 0x7fffffff ? 0x7fffffff : code));
    }
    abandonQueued(0);
    requestSend();
}

// ---- Buffer probe

void RtmfpSendFlow::onProbeTimer(Timer* timer, uint32_t now, void* context) {
    auto* self = static_cast<RtmfpSendFlow*>(context);
    if (self->farWindow_ != 0 || !self->sessionOpen() || (self->flags_ & (kLingering | kExceptionReceived))) {
        if (timer == self->probeTimer_) stopTimer(self->probeTimer_);
        return;
    }
    uint8_t id[kMaxVluLength];
    self->session_->queueFlowChunk(kBufferProbe, id, encodeVlu(uint64_t(self->flowId_), id));
    uint32_t interval = self->probeInterval_;
    interval = interval < 1000 ? 1000 : std::min<uint32_t>(uint32_t(interval * 1.414), kMaxProbeIntervalMs);
    interval = std::max<uint32_t>(interval, uint32_t(self->session_->retransmitTimeout()));
    self->probeInterval_ = interval;
    timer->setDeadline(now + interval);
}

// ---- Closing

void RtmfpSendFlow::close() {
    if (!isOpen()) return;
    Ref<RtmfpSendFlow> keep(this);
    flags_ &= uint8_t(~kOpen);
    if (!session_) {
        dropCandidates(nullptr);
        leaveOpening();
    } else if (sessionOpen() && nextSequence_ > 1) {
        int32_t newest = sendQueue_.previous(0);
        SendFragment* last = newest > 0 ? fragmentIn(sendQueue_, newest) : nullptr;
        if (last && last->transmissions == 0 && last->sequenceNumber == nextSequence_ - 1) {
            last->fragmentFlags |= SendFragment::kFinal;
        } else {
            Ref<SendFragment> fragment = Ref<SendFragment>::adopt(new SendFragment);
            fragment->sequenceNumber = nextSequence_++;
            fragment->flow = this;
            fragment->createdAt = instance_->now();
            fragment->firstSentAt = fragment->createdAt - 1;
            fragment->fragmentFlags = SendFragment::kFinal | SendFragment::kAbandon;
            sendQueue_.append(fragment);
        }
        requestSend();
    } else {
        if (flowId_ > 0) session_->removeSendFlow(flowId_, this);
        if (session_) session_->removeUser();
    }
}

void RtmfpSendFlow::closeAndNotify() {
    if (!isOpen()) return;
    Ref<RtmfpSendFlow> keep(this);
    close();
    if ((flags_ & kReported) && listener_) listener_->onSendFlowClosed(this, userContext_, 0);
}

void RtmfpSendFlow::detachFromSession() {
    Ref<RtmfpSendFlow> keep(this);
    stopTimer(probeTimer_);
    stopTimer(lingerTimer_);
    for (int32_t i = sendQueue_.next(0); i > 0; i = sendQueue_.next(i)) {
        SendFragment* fragment = fragmentIn(sendQueue_, i);
        fragment->inFlightHandle = -1;
    }
    bytesInFlight_ = 0;
    flowId_ = 0;
}

// ---- Opening

void RtmfpSendFlow::open(const NetAddress* const* addresses, uint32_t count, uint32_t delay, uint32_t step) {
    if (session_) return;
    Ref<IndexList> list = Ref<IndexList>::adopt(new IndexList(retainObject, releaseObject));
    for (uint32_t i = 0; i < count; ++i) {
        if (!addresses[i] || !addresses[i]->family()) continue;
        Ref<NetAddress> copy = Ref<NetAddress>::adopt(new NetAddress);
        copy->assign(addresses[i]);
        list->append(copy);
    }
    RtmfpSession* found = instance_->findSessionFor(peerKey_, list);
    if (found && found->state() == RtmfpSession::kOpen)
        attach(found);
    else
        openCandidates(list, delay, step);
}

void RtmfpSendFlow::openCandidates(const IndexList* addresses, uint32_t delay, uint32_t step) {
    auto addCandidate = [this](RtmfpSession* session) {
        if (candidates_.indexOf(session) > 0) return;
        candidates_.append(session);
        session->addUser();
    };
    if (peerKey_) {
        RtmfpSession* session = instance_->findSessionFor(peerKey_, nullptr);
        bool made = false;
        if (!session || session->state() > RtmfpSession::kOpen) {
            session = instance_->newSession();
            if (!session) return;
            made = true;
            if (!session->startOpening(peerKey_->bytes(), peerKey_->length())) {
                session->close(RtmfpSession::kAbort);
                return;
            }
        }
        addCandidate(session);
        for (int32_t i = addresses ? addresses->next(0) : 0; i > 0; i = addresses->next(i)) {
            session->addCandidateAddress(*static_cast<NetAddress*>(static_cast<RefObject*>(addresses->at(i))),
                                         delay);
            delay += step;
        }
        (void)made;
        return;
    }
    for (int32_t i = addresses ? addresses->next(0) : 0; i > 0; i = addresses->next(i)) {
        auto* address = static_cast<NetAddress*>(static_cast<RefObject*>(addresses->at(i)));
        if (addressListed(triedAddresses_, *address)) continue;
        Ref<NetAddress> copy = Ref<NetAddress>::adopt(new NetAddress);
        copy->assign(address);
        triedAddresses_->append(copy);
        RtmfpSession* session = instance_->sessionForAddress(*address);
        if (!session) session = instance_->openingTowards(*address);
        if (!session) {
            session = instance_->newSession();
            if (!session) return;
            if (!session->startOpening(nullptr, 0)) {
                session->close(RtmfpSession::kAbort);
                continue;
            }
            session->addCandidateAddress(*address, delay);
        }
        addCandidate(session);
        delay += step;
    }
}

void RtmfpSendFlow::onSessionOpened(RtmfpSession* session) {
    if (session_ || !isOpen()) return;
    bool candidate = candidates_.indexOf(session) > 0;
    if (!candidate) {
        bool matched = false;
        if (peerKey_) {
            matched = (session->discriminator() && session->discriminator()->equals(peerKey_)) ||
                      (session->farCertificate() &&
                       instance_->crypto()->identityMatches(peerKey_->bytes(), peerKey_->length(),
                                                            session->farCertificate()));
        } else {
            matched = addressListed(triedAddresses_, session->farAddress());
        }
        if (!matched) return;
    }
    if (session->state() == RtmfpSession::kOpen) attach(session);
}

void RtmfpSendFlow::attach(RtmfpSession* session) {
    Ref<RtmfpSendFlow> keep(this);
    session->addUser();
    setSession(session);
    flowId_ = session->addSendFlow(this);
    dropCandidates(nullptr);
    triedAddresses_.reset();
    leaveOpening();
    if (flowId_ <= 0) {
        flowId_ = 0;
        session->removeUser();
        closeAndNotify();
    } else {
        checkWritable();
    }
}

void RtmfpSendFlow::dropCandidates(RtmfpSession* keep) {
    IndexList dropped(retainObject, releaseObject);
    for (int32_t i = candidates_.next(0); i > 0;) {
        int32_t following = candidates_.next(i);
        RtmfpSession* session = candidateIn(candidates_, i);
        if (session != keep) {
            dropped.append(session);
            candidates_.remove(i);
        }
        i = following;
    }
    for (int32_t i = dropped.next(0); i > 0; i = dropped.next(i)) candidateIn(dropped, i)->removeUser();
}

void RtmfpSendFlow::dropCandidate(RtmfpSession* session) {
    int32_t index = candidates_.indexOf(session);
    if (index <= 0) return;
    Ref<RtmfpSendFlow> keep(this);
    candidates_.remove(index);
    if (candidates_.count() == 0 && !session_) {
        openFailure_ = session->failure();
        openFailureServer_ = session->failedServer();
        leaveOpening();
        closeAndNotify();
    }
}

void RtmfpSendFlow::leaveOpening() {
    instance_->removeOpeningFlow(this);
}

RtmfpSendFlow* RtmfpSendFlow::markReported() {
    if (!isOpen()) return nullptr;
    flags_ |= kReported;
    return this;
}

} // namespace rtmfp
