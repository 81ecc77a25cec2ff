#include "player/net/rtmp/NetConnectionIO.h"

#include "bytes/ByteOrder.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmpStreamSink.h"

namespace player {

namespace {

// User control event types.
enum : int32_t {
    kStreamBegin = 0,
    kStreamEnd = 1,
    kStreamDry = 2,
    kStreamIsRecorded = 4,
    kStreamNotRecorded = 5,
    kPingRequest = 6,
    kPingResponse = 7,
    kBufferEmpty = 31,
    kBufferReady = 32,
    kValueNotice = 43,
    kKeptValueNotice = 44,
    kValueReset = 45,
};

bool isAvcEnd(const StreamMessage* m) {
    uint8_t t = m->type();
    return isRtmpVideo(t) && m->payloadLength() == 5 && (m->payload()[0] & 0x0F) == 7;
}

// A five-byte AVC packet is an end of sequence whatever its second byte says.
void fixAvcEnd(StreamMessage* m) {
    if (isAvcEnd(m)) m->payload()[1] = 2;
}

// Lock of the stream list, when the connection has one.
class StreamListGuard {
public:
    explicit StreamListGuard(RtmpConnectionLink* c) : lock_(c ? c->streamListLock() : nullptr) {
        if (lock_) {
            lock_->enter();
            generation_ = lock_->unwindGeneration();
        }
    }
    ~StreamListGuard() {
        if (!lock_ || lock_->unwindGeneration() != generation_) return;
        lock_->dropHold();
        lock_->unlock();
    }
    StreamListGuard(const StreamListGuard&) = delete;
    StreamListGuard& operator=(const StreamListGuard&) = delete;

private:
    PlatformCriticalSection* lock_;
    uint32_t generation_ = 0;
};

} // namespace

void NetConnectionIO::wake() {
    wakeEvent_.signal();
    if (connection_) {
        if (PeerSessionLink* session = connection_->peerSession()) session->wakeNetworkLoop();
    }
}

void NetConnectionIO::setPendingBounds(const MessageListBounds& bounds) {
    CriticalSectionGuard guard(stateLock_);
    pendingBounds_ = bounds;
}

void NetConnectionIO::addPending(StreamMessage* message) {
    CriticalSectionGuard guard(stateLock_);
    pending_.pushBack(message);
    droppedPending_.fetch_add(trimToBounds(pending_, pendingBounds_), std::memory_order_relaxed);
}

StreamMessage* NetConnectionIO::takePending(uint32_t streamId) {
    CriticalSectionGuard guard(stateLock_);
    return pending_.takeFirst([streamId](StreamMessage* m) { return m->streamId() == streamId; });
}

uint32_t NetConnectionIO::pendingCount() {
    CriticalSectionGuard guard(stateLock_);
    return pending_.count;
}

int32_t NetConnectionIO::processReceived(int32_t mode, StreamMessage* message, PeerFlowLink* flow,
                                         PeerSessionLink* session) {
    int32_t routed = 0;
    if (mode == 1) {
        if (!message) return 0;
        if (message->type() <= 6) {
            reader_.handleControlMessage(message);
        } else {
            route(message, flow, session);
            ++routed;
        }
    } else {
        bool more = false;
        while (StreamMessage* m = reader_.receive(&more)) {
            route(m, nullptr, nullptr);
            ++routed;
        }
        if (reader_.failed()) markStopped(1);
    }
    reader_.acknowledgeIfDue(1);
    return routed;
}

void NetConnectionIO::route(StreamMessage* message, PeerFlowLink* flow, PeerSessionLink* session) {
    if (message->streamId() == 0) {
        // The connection takes commands and shared-object messages only;
        // anything else would wait unread until the connection goes.
        const uint8_t type = message->type();
        if (type != kRtmpCommand && type != kRtmpCommandQmf3 && type != kRtmpSharedObject &&
            type != kRtmpSharedObjectQmf3) {
            delete message;
            return;
        }
        MessageChannel* channel = connection_ ? connection_->commandChannel() : nullptr;
        if (channel)
            channel->deliver(message);
        else
            delete message;
        return;
    }
    StreamListGuard guard(connection_);
    RtmpStreamSink* stream = flow ? flow->stream() : nullptr;
    if (!stream && connection_) stream = connection_->findStream(message->streamId(), false);
    if (!stream) {
        if (message->mediaKind() == 0)
            delete message;
        else
            addPending(message);
        return;
    }
    routeToStream(stream, message, session);
}

void NetConnectionIO::routeToStream(RtmpStreamSink* stream, StreamMessage* message,
                                    PeerSessionLink* session) {
    uint8_t type = message->type();
    uint32_t length = message->payloadLength();
    stream->countMessage(length, type);
    bool queueMode = stream->queueMode();
    if (session) {
        stream->notePeerTiming(type, session->timingValue());
        int kind = message->mediaKind();
        const uint8_t first = length ? message->payload()[0] : 0;
        bool decides = (kind == 0 && length >= 6) || (kind == 1 && length >= 1);
        if (decides) {
            int codec = kind == 0 ? first >> 4 : first & 0x0F;
            bool realTime = kind == 0 ? (codec == 7 || codec == 8 || codec == 11) : codec == 7;
            if (queueMode) realTime = false;
            if (realTime != session->realTime()) session->setRealTime(realTime);
        }
    }
    fixAvcEnd(message);
    if (queueMode && isRtmpMedia(type)) {
        bool audio = message->mediaKind() == 0;
        if (audio && length >= 1 && length <= 9 && message->payload()[0] == 0x0F) {
            delete message;
            return;
        }
        stream->pushToQueue(message);
        return;
    }
    switch (type) {
    case kRtmpAudio:
    case kRtmpAudioFlagged:
        stream->receiveAudio(message);
        return;
    case kRtmpVideo:
    case kRtmpVideoFlagged:
        stream->receiveVideo(message);
        return;
    case kRtmpDataQmf3:
    case kRtmpData:
    case kRtmpDataFlagged:
        stream->receiveData(message);
        return;
    default:
        if (MessageChannel* channel = stream->channel(message->mediaKind()))
            channel->deliver(message);
        else
            delete message;
    }
}

bool NetConnectionIO::onChunkEvent(void* user, int32_t event, void* object, int32_t value) {
    return static_cast<NetConnectionIO*>(user)->handleChunkEvent(event, object, value);
}

bool NetConnectionIO::handleChunkEvent(int32_t event, void* object, int32_t value) {
    if (event == kChunkEventUserControl) {
        handleUserControl(static_cast<const StreamMessage*>(object));
        return true;
    }
    bool accepted = chunkStream_.handleEvent(event, object, value);
    if (accepted)
        wake();
    else
        markStopped(1);
    return accepted;
}

void NetConnectionIO::handleUserControl(const StreamMessage* message) {
    uint32_t length = message->payloadLength();
    const uint8_t* p = message->payload();
    if (length < 2) return;
    int32_t type = int16_t(bytes::loadBe16(p));
    if (type == kPingRequest) {
        if (length < 6) return;
        uint8_t answer[6] = {0, kPingResponse, p[2], p[3], p[4], p[5]};
        // A peer that pings faster than the answers can leave fills the
        // queue: the connection ends rather than the player's memory.
        if (!chunkStream_.queueUserControl(answer, 6)) {
            markStopped(1);
            return;
        }
        wake();
        return;
    }
    switch (type) {
    case kStreamBegin:
    case kStreamEnd:
    case kStreamDry:
    case kStreamIsRecorded:
    case kStreamNotRecorded:
    case kBufferEmpty:
    case kBufferReady:
    case kValueNotice:
    case kKeptValueNotice:
    case kValueReset:
        break;
    default:
        return;
    }
    if (length < 6 || !connection_) return;
    uint32_t id = bytes::loadBe32(p + 2);
    StreamListGuard guard(connection_);
    RtmpStreamSink* stream = connection_->findStream(id, true);
    if (!stream) return;
    bool hasValue = length >= 10;
    uint32_t v = hasValue ? bytes::loadBe32(p + 6) : 0;
    switch (type) {
    case kStreamBegin:
        stream->onStreamBegin(true);
        break;
    case kStreamEnd:
    case kStreamDry:
        stream->markQueueEnded();
        break;
    case kStreamIsRecorded:
        stream->onStreamBegin(false);
        stream->setRecorded(true);
        if (stream->bufferValue() == 0 || stream->bufferFlag()) stream->applyStoredBufferSetting();
        break;
    case kStreamNotRecorded:
        stream->setRecorded(false);
        break;
    case kBufferEmpty:
    case kBufferReady:
        stream->onBufferEvent(type);
        break;
    case kValueNotice:
        if (hasValue) stream->onValueNotice(v, 0);
        stream->clearNoticeByte();
        break;
    case kKeptValueNotice:
        if (!connection_->isKeptForStreams()) break;
        if (hasValue) {
            stream->onValueNotice(v, 1);
            stream->storeQueueValue(v);
        }
        stream->clearNoticeByte();
        break;
    case kValueReset:
        if (hasValue) {
            stream->onValueNotice(v, 0);
            stream->setValueSlot(-1);
        }
        break;
    }
}

} // namespace player
