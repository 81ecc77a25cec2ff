#include "player/net/rtmp/RtmpChunkReader.h"

#include <algorithm>

#include "bytes/ByteOrder.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/RtmpConnectionLink.h"

namespace player {

namespace {

constexpr int32_t kMessageHeaderBytes[4] = {11, 7, 3, 0};

} // namespace

RtmpChunkReader::RtmpChunkReader(RtmpConnectionLink* connection)
    : handshakeBuffer_(new uint8_t[kRtmpHandshakeBytes]()), connection_(connection) {}

RtmpChunkReader::~RtmpChunkReader() {
    reset();
}

void RtmpChunkReader::raise(int32_t event, void* object, int32_t value) {
    if (event_) event_(eventUser_, event, object, value);
}

bool RtmpChunkReader::readStep(uint8_t* destination, bool* more, int32_t limit) {
    lastTaken_ = 0;
    if (needed_ == 0) return true;
    bool m = false;
    int32_t ask = std::min(needed_, limit);
    int32_t n = input_ ? input_(inputUser_, destination + pos_, ask, &m) : 0;
    lastTaken_ = n;
    *more = m;
    if (n < 0) {
        fail("the input reported an error");
        return false;
    }
    needed_ -= n;
    pos_ += n;
    bytesReceived_ += uint32_t(n);
    if (needed_ < 0) {
        fail("the input gave more bytes than asked");
        return false;
    }
    return needed_ == 0;
}

// S1 then S2, each 1,536 bytes, into the handshake buffer. True when the
// piece being read completed.
bool RtmpChunkReader::readHandshake(bool* more) {
    bool s1 = handshakeLeft_ > kRtmpHandshakeBytes;
    if (handshakeLeft_ == 2 * kRtmpHandshakeBytes) handshakeTime_ = rtmpClockMs(connection_);
    pos_ = s1 ? 2 * kRtmpHandshakeBytes - handshakeLeft_ : kRtmpHandshakeBytes - handshakeLeft_;
    needed_ = s1 ? handshakeLeft_ - kRtmpHandshakeBytes : handshakeLeft_;
    int32_t before = needed_;
    bool complete = readStep(handshakeBuffer_.get(), more);
    if (failed_) return false;
    handshakeLeft_ -= before - needed_;
    pos_ = needed_ = 0;
    if (!complete) return false;
    if (s1) {
        handshakeTime_ = rtmpClockMs(connection_) - handshakeTime_;
        raise(kChunkEventS1, handshakeBuffer_.get(), handshakeTime_);
    } else {
        raise(kChunkEventS2, handshakeBuffer_.get(), 0);
        handshakeBuffer_.reset();
    }
    return true;
}

ChunkStreamState* RtmpChunkReader::stateFor(int32_t id) {
    auto it = streams_.find(id);
    if (it != streams_.end()) return it->second.get();
    if (streams_.size() >= limits_.maxChunkStreams) {
        fail("too many chunk streams");
        return nullptr;
    }
    auto made = std::make_unique<ChunkStreamState>(id);
    ChunkStreamState* s = made.get();
    streams_.emplace(id, std::move(made));
    return s;
}

bool RtmpChunkReader::startMessage(ChunkStreamState* s) {
    uint32_t length = s->headerLength();
    if (length > kMaxMessageLength) {
        fail("a message longer than 10,485,760 bytes");
        return false;
    }
    uint32_t initial = std::min(length, kInitialPayload);
    if (partialBytes_ + initial > limits_.maxPartialBytes) {
        fail("partial messages past the connection's limit");
        return false;
    }
    auto* m = new StreamMessage(initial);
    partialBytes_ += initial;
    s->message = m;
    // Timestamps wrap around at 2^32.
    s->lastTimestamp = int32_t(uint32_t(s->lastTimestamp) + s->timestampField());
    s->done = 0;
    m->setType(s->headerType());
    m->setTimestamp(uint32_t(s->lastTimestamp));
    m->setStreamId(s->headerStreamId());
    m->setPayloadLength(length);
    return true;
}

void RtmpChunkReader::dropPartial(ChunkStreamState* s) {
    if (!s->message) return;
    partialBytes_ -= s->message->capacity();
    delete s->message;
    s->message = nullptr;
    s->done = 0;
}

StreamMessage* RtmpChunkReader::receive(bool* more) {
    *more = false;
    while (!failed_) {
        if (peerVersion_ == 0) {
            uint8_t b = 0;
            pos_ = 0;
            needed_ = 1;
            if (!readStep(&b, more)) return nullptr;
            pos_ = 0;
            if (b >= 4 && b <= 127) {
                fail("an unknown protocol version");
                return nullptr;
            }
            peerVersion_ = int8_t(b);
            raise(kChunkEventVersion, chunkEventValue(b), 0);
            if (int8_t(b) <= 2) {
                ackEnabled_ = false;
                raise(kChunkEventOldVersion, nullptr, 0);
            }
            continue;
        }
        if (peerVersion_ == 3 && handshakeLeft_ != 0) {
            if (!readHandshake(more)) return nullptr;
            continue;
        }
        switch (state_) {
        case 1: {
            if (current_) {
                fail("a chunk started inside a chunk");
                return nullptr;
            }
            pos_ = 0;
            needed_ = 1;
            if (!readStep(basicHeader_, more)) return nullptr;
            int id6 = basicHeader_[0] & 0x3F;
            needed_ = id6 == 0 ? 1 : id6 == 1 ? 2 : 0;
            state_ = 2;
            break;
        }
        case 2: {
            if (!readStep(basicHeader_, more)) return nullptr;
            int32_t id = basicHeader_[0] & 0x3F;
            if (id == 0)
                id = basicHeader_[1] + 64;
            else if (id == 1)
                id = basicHeader_[1] + 256 * basicHeader_[2] + 64;
            ChunkStreamState* s = stateFor(id);
            if (!s) return nullptr;
            current_ = s;
            int fmt = basicHeader_[0] >> 6;
            if (fmt == 0) s->lastTimestamp = 0;
            pos_ = 0;
            needed_ = kMessageHeaderBytes[fmt];
            state_ = 3;
            break;
        }
        case 3:
            if (!readStep(current_->header, more)) return nullptr;
            pos_ = 0;
            needed_ = current_->hasExtendedTimestamp() ? 4 : 0;
            state_ = 4;
            break;
        case 4: {
            if (!readStep(current_->extendedTimestamp, more)) return nullptr;
            if (!current_->message && !startMessage(current_)) return nullptr;
            // The length the message started with: a later header of the
            // same chunk stream cannot change it under its payload.
            uint32_t length = current_->message->payloadLength();
            pos_ = 0;
            needed_ = int32_t(std::min<uint32_t>(uint32_t(chunkSize_), length - uint32_t(current_->done)));
            state_ = 5;
            break;
        }
        case 5: {
            ChunkStreamState* s = current_;
            StreamMessage* m = s->message;
            uint32_t length = m->payloadLength();
            // The payload grows with what arrives, not with what the header
            // announces: reads stop at the buffer's end, which then doubles.
            for (;;) {
                uint32_t at = uint32_t(s->done) + uint32_t(pos_);
                if (needed_ > 0 && m->capacity() <= at) {
                    uint32_t grown = std::min(std::max(2 * m->capacity(), at + 1), length);
                    uint32_t before = m->capacity();
                    if (partialBytes_ + (grown - before) > limits_.maxPartialBytes) {
                        fail("partial messages past the connection's limit");
                        return nullptr;
                    }
                    if (!m->reallocatePayload(grown)) {
                        fail("no memory for a message's payload");
                        return nullptr;
                    }
                    m->setPayloadLength(length);
                    partialBytes_ += grown - before;
                }
                int32_t room = int32_t(m->capacity() - at);
                if (readStep(m->payload() + s->done, more, room)) break;
                if (failed_ || lastTaken_ < std::min(room, needed_ + lastTaken_)) return nullptr;
            }
            s->done += pos_;
            pos_ = 0;
            state_ = 1;
            current_ = nullptr;
            if (uint32_t(s->done) < length) break;
            s->message = nullptr;
            s->done = 0;
            partialBytes_ -= m->capacity();
            if (s->chunkStreamId == kRtmpControlChunkStream) {
                handleControlMessage(m);
                break;
            }
            return m;
        }
        }
    }
    return nullptr;
}

void RtmpChunkReader::handleControlMessage(StreamMessage* message) {
    std::unique_ptr<StreamMessage> owned(message);
    const uint8_t* p = message->payload();
    uint32_t length = message->payloadLength();
    uint8_t type = message->type();
    uint32_t needs = type == kRtmpSetPeerBandwidth ? 5 : type == kRtmpUserControl ? 0 : 4;
    if (type < kRtmpSetChunkSize || type > kRtmpSetPeerBandwidth) {
        fail("a control message of an unknown type");
        return;
    }
    if (length < needs) {
        fail("a control message shorter than its fields");
        return;
    }
    switch (type) {
    case kRtmpSetChunkSize: {
        // A size of 0 would make every chunk empty and the next payload
        // bytes would be read as headers.
        uint32_t size = bytes::loadBe32(p);
        if (size < 1 || size > 0x7FFFFFFF) {
            fail("a chunk size outside 1 to 2^31 - 1");
            return;
        }
        chunkSize_ = int32_t(size);
        break;
    }
    case kRtmpAbort: {
        auto it = streams_.find(int32_t(bytes::loadBe32(p) & 0x7FFFFFFF));
        if (it != streams_.end()) dropPartial(it->second.get());
        break;
    }
    case kRtmpAcknowledgement:
        raise(kChunkEventAckReceived, message, 0);
        break;
    case kRtmpUserControl:
        raise(kChunkEventUserControl, message, 0);
        break;
    case kRtmpWindowAckSize:
        windowAckSize_ = bytes::loadBe32(p);
        raise(kChunkEventWindowAckSize, chunkEventValue(windowAckSize_), 0);
        acknowledgeIfDue(1);
        break;
    case kRtmpSetPeerBandwidth:
        raise(kChunkEventPeerBandwidth, message, 0);
        break;
    }
}

void RtmpChunkReader::acknowledgeIfDue(int32_t shift) {
    if (!ackEnabled_) return;
    uint32_t threshold = shift >= 32 ? 0 : windowAckSize_ >> shift;
    if (bytesReceived_ - lastAck_ <= threshold) return;
    if (bytesReceived_ >= 0xF0000000u) {
        uint32_t difference = bytesReceived_ - lastAck_;
        lastAck_ = bytesReceived_ = difference;
    }
    lastAck_ = bytesReceived_;
    auto* ack = new StreamMessage(4);
    ack->setType(kRtmpAcknowledgement);
    ack->setPayloadLength(4);
    rtmpWriteU32(ack->payload(), lastAck_);
    if (event_)
        event_(eventUser_, kChunkEventSendAck, ack, 0);
    else
        delete ack;
}

void RtmpChunkReader::reset() {
    streams_.clear();
    current_ = nullptr;
    partialBytes_ = 0;
    state_ = 1;
    pos_ = needed_ = 0;
}

} // namespace player
