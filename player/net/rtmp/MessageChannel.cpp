#include "player/net/rtmp/MessageChannel.h"

#include <cstring>

#include "player/media/RtmpMessageTypes.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmpStreamSink.h"

namespace player {

namespace {

bool incomingTypeMatches(int32_t wanted, uint8_t type) {
    if (wanted == -1 || wanted == type) return true;
    // The two encodings of data, shared-object and command messages.
    return (wanted == kRtmpData && type == kRtmpDataQmf3) ||
           (wanted == kRtmpSharedObject && type == kRtmpSharedObjectQmf3) ||
           (wanted == kRtmpCommand && type == kRtmpCommandQmf3);
}

} // namespace

MessageChannel::MessageChannel() : record_(std::make_shared<ChunkStreamState>()) {
    record_->setSource(&MessageChannel::nextToSend, this);
    record_->owner = this;
}

MessageChannel::~MessageChannel() {
    // The chunk stream may keep the record for a while; it asks nobody.
    record_->setSource(nullptr, nullptr);
    record_->owner = nullptr;
}

void MessageChannel::renewChunkRecord() {
    auto fresh = std::make_shared<ChunkStreamState>();
    fresh->setSource(&MessageChannel::nextToSend, this);
    fresh->owner = this;
    record_->setSource(nullptr, nullptr);
    record_ = std::move(fresh);
}

void MessageChannel::setFlow(PeerFlowLink* flow) {
    CriticalSectionGuard guard(lock_);
    flow_ = flow;
}

PeerFlowLink* MessageChannel::flow() {
    CriticalSectionGuard guard(lock_);
    return flow_;
}

void MessageChannel::setLimit(int32_t limit, int32_t dropCount) {
    CriticalSectionGuard guard(lock_);
    limit_ = limit;
    dropCount_ = dropCount;
}

void MessageChannel::setIncomingBounds(const MessageListBounds& bounds) {
    CriticalSectionGuard guard(lock_);
    incomingBounds_ = bounds;
}

void MessageChannel::wakeTransport() {
    if (!owner_) return;
    if (NetConnectionIO* io = owner_->transport())
        io->wake();
    else if (PeerSessionLink* session = owner_->peerSession())
        session->wakeNetworkLoop();
}

StreamMessage* MessageChannel::makeMessage(uint8_t type, const uint8_t* payload, uint32_t length,
                                           uint32_t timestamp) {
    if (length > 0xFFFFFF) return nullptr;
    auto* m = new StreamMessage(length);
    m->setType(type);
    m->setPayloadLength(length);
    m->setTimestamp(timestamp);
    m->setStreamId(stream_ ? stream_->streamId() : 0);
    if (length) std::memcpy(m->payload(), payload, length);
    return m;
}

void MessageChannel::send(uint8_t type, const uint8_t* payload, uint32_t length, uint32_t timestamp) {
    if (StreamMessage* m = makeMessage(type, payload, length, timestamp)) queue(m);
}

void MessageChannel::queue(StreamMessage* message) {
    uint8_t type = message->type();
    bool mediaOnStreamZero = (type == kRtmpAudio || type == kRtmpVideo) && message->streamId() == 0;
    if (type == kRtmpAudioFlagged || type == kRtmpVideoFlagged || mediaOnStreamZero) {
        delete message;
    } else {
        if (stream_ && type > 5) stream_->countMessage(message->payloadLength(), type);
        CriticalSectionGuard guard(lock_);
        appendWithLimit(outgoing_, message, limit_, dropCount_);
    }
    wakeTransport();
}

StreamMessage* MessageChannel::nextToSend(void* user, int32_t, int32_t* streamId, int32_t* timestamp) {
    return static_cast<MessageChannel*>(user)->takeNext(streamId, timestamp);
}

StreamMessage* MessageChannel::takeNext(int32_t* streamId, int32_t* timestamp) {
    CriticalSectionGuard guard(lock_);
    StreamMessage* result = nullptr;
    bool held = false;
    if (owner_) result = owner_->takePendingConnect(&held);
    if (!result && held) return nullptr;
    if (!result) {
        if (flow_ && !flow_->isReady()) return nullptr;
        if (stream_ && !stream_->peerStreamFlag()) {
            // Messages made before the stream had its id wait for it.
            if (outgoing_.head && outgoing_.head->streamId() != 0) result = outgoing_.popFront();
        } else if (stream_ && mediaKind_ == 2 && !flow_ && !outgoing_.empty()) {
            if (owner_) {
                if (PeerSessionLink* session = owner_->peerSession()) session->takeOverStream(stream_);
            }
            return nullptr;
        } else {
            result = outgoing_.popFront();
        }
        if (result && stream_ && stream_->discardFlag()) {
            delete result;
            return nullptr;
        }
    }
    if (result) {
        *streamId = int32_t(result->streamId());
        *timestamp = int32_t(result->timestamp());
    }
    return result;
}

void MessageChannel::clearOutgoing() {
    CriticalSectionGuard guard(lock_);
    outgoing_.clear();
}

void MessageChannel::deliver(StreamMessage* message) {
    CriticalSectionGuard guard(lock_);
    uint32_t dropped = appendWithLimit(incoming_, message, limit_, dropCount_);
    dropped += trimToBounds(incoming_, incomingBounds_);
    droppedIncoming_.fetch_add(dropped, std::memory_order_relaxed);
    hasIncoming_.store(true, std::memory_order_release);
}

StreamMessage* MessageChannel::takeIncoming(int32_t type) {
    if (!hasIncoming_.load(std::memory_order_acquire)) return nullptr;
    CriticalSectionGuard guard(lock_);
    StreamMessage* m =
        incoming_.takeFirst([type](StreamMessage* s) { return incomingTypeMatches(type, s->type()); });
    hasIncoming_.store(!incoming_.empty(), std::memory_order_release);
    return m;
}

void MessageChannel::adoptStreamId() {
    uint32_t id = stream_ ? stream_->streamId() : 0;
    {
        CriticalSectionGuard guard(lock_);
        for (StreamMessage* m = outgoing_.head; m; m = m->next) m->setStreamId(id);
    }
    NetConnectionIO* io = owner_ ? owner_->transport() : nullptr;
    if (io) {
        while (StreamMessage* m = io->takePending(id)) deliver(m);
    }
    if (io) io->wake();
    if (owner_) {
        if (PeerSessionLink* session = owner_->peerSession()) session->wakeNetworkLoop();
    }
}

uint32_t MessageChannel::outgoingCount() {
    CriticalSectionGuard guard(lock_);
    return outgoing_.count;
}

uint32_t MessageChannel::incomingCount() {
    CriticalSectionGuard guard(lock_);
    return incoming_.count;
}

} // namespace player
