#include "player/net/rtmp/RtmpChunkStream.h"

#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/foundation/SecureRandom.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/RtmpConnectionLink.h"

namespace player {

namespace {

constexpr int32_t kSendHeaderBytes[4] = {11, 7, 3, 0};

StreamMessage* newControlMessage(uint8_t type, const uint8_t* bytes, uint32_t n) {
    auto* m = new StreamMessage(n);
    m->setType(type);
    m->setPayloadLength(n);
    if (n) std::memcpy(m->payload(), bytes, n);
    return m;
}

StreamMessage* newU32Control(uint8_t type, uint32_t v) {
    uint8_t b[4];
    rtmpWriteU32(b, v);
    return newControlMessage(type, b, 4);
}

} // namespace

RtmpChunkStream::RtmpChunkStream(RtmpConnectionLink* connection)
    : baseTime_(rtmpClockMs(connection)), lastAckTime_(baseTime_), connection_(connection),
      control_(std::make_shared<ChunkStreamState>(kRtmpControlChunkStream)) {
    control_->weight = kControlWeight;
    control_->argument = 0;
    control_->registered = true;
    control_->setSource(&RtmpChunkStream::controlSource, this);
    channels_.push_back(control_);
}

RtmpChunkStream::~RtmpChunkStream() {
    for (StreamMessage* m : controlQueue_) delete m;
    for (StreamMessage* m : userControlQueue_) delete m;
    for (auto& c : channels_) {
        // An owner may keep its record; the message in flight goes with the
        // connection it was being written to.
        delete c->message;
        c->message = nullptr;
        c->done = 0;
        c->registered = false;
    }
}

int32_t RtmpChunkStream::clock() {
    return rtmpClockMs(connection_);
}

void RtmpChunkStream::setOutput(ChunkOutput fn, void* user) {
    CriticalSectionGuard guard(lock_);
    output_ = fn;
    outputUser_ = user;
}

StreamMessage* RtmpChunkStream::controlSource(void* user, int32_t, int32_t* streamId, int32_t* timestamp) {
    auto* self = static_cast<RtmpChunkStream*>(user);
    std::deque<StreamMessage*>& q =
        self->controlQueue_.empty() ? self->userControlQueue_ : self->controlQueue_;
    if (q.empty()) return nullptr;
    StreamMessage* m = q.front();
    q.pop_front();
    *streamId = int32_t(m->streamId());
    *timestamp = int32_t(m->timestamp());
    return m;
}

void RtmpChunkStream::sendHandshake(bool* wrote) {
    if (!handshakeWritten_ && output_) {
        uint8_t c0 = version_;
        int32_t n = output_(outputUser_, &c0, 1);
        bytesSent_ += uint32_t(std::max(n, 0));
        if (n == 1 && version_ >= 3) {
            uint8_t c1[kRtmpHandshakeBytes] = {};
            uint32_t now = uint32_t(clock());
            rtmpWriteU32(c1, now);
            // The odd bytes carry nothing the peer reads: random bytes, so no
            // memory of ours leaks into them.
            uint8_t noise[kRtmpHandshakeBytes / 2];
            std::unique_ptr<SecureRandom> random = newSecureRandom();
            if (!random || random->fill(noise, sizeof noise) != SecureRandom::kFilled)
                std::memset(noise, 0, sizeof noise);
            uint8_t x = uint8_t(now);
            for (int at = 8, k = 0; at < kRtmpHandshakeBytes; at += 2, ++k) {
                x = uint8_t(117 * x + 1);
                c1[at] = x;
                c1[at + 1] = noise[k];
            }
            n = output_(outputUser_, c1, kRtmpHandshakeBytes);
            bytesSent_ += uint32_t(std::max(n, 0));
            handshakeWritten_ = n == kRtmpHandshakeBytes;
        } else if (n == 1) {
            handshakeWritten_ = true;
        }
        *wrote = handshakeWritten_;
    }
    handshakeState_ = 2;
}

void RtmpChunkStream::sendC2(bool* wrote) {
    if (!c2_ || !output_) return;
    *wrote = true;
    int32_t n = output_(outputUser_, c2_.get() + (kRtmpHandshakeBytes - c2Left_), c2Left_);
    n = std::clamp(n, 0, c2Left_);
    bytesSent_ += uint32_t(n);
    c2Left_ -= n;
    if (c2Left_ == 0) {
        c2_.reset();
        handshakeState_ = 3;
    }
}

bool RtmpChunkStream::writeStep(const uint8_t* bytes, bool* wrote) {
    if (needed_ == 0) return true;
    if (!output_) return false;
    *wrote = true;
    int32_t n = std::clamp(output_(outputUser_, bytes + pos_, needed_), 0, needed_);
    bytesSent_ += uint32_t(n);
    pos_ += n;
    needed_ -= n;
    return needed_ == 0;
}

void RtmpChunkStream::clearRecent() {
    for (auto& c : channels_) c->recentCount = 0;
    std::fill(std::begin(recent_), std::end(recent_), 0);
    recentPos_ = 0;
}

void RtmpChunkStream::purgeClosedChannels() {
    bool removed = false;
    for (size_t i = 0; i < channels_.size();) {
        ChunkStreamState* c = channels_[i].get();
        if (!c->closing) {
            ++i;
            continue;
        }
        if (c->message) {
            controlQueue_.push_back(newU32Control(kRtmpAbort, uint32_t(c->chunkStreamId)));
            delete c->message;
            c->message = nullptr;
            c->done = 0;
        }
        totalWeight_ -= c->weight;
        c->registered = false;
        channels_.erase(channels_.begin() + long(i));
        removed = true;
    }
    if (removed) clearRecent();
}

ChunkStreamState* RtmpChunkStream::pickChannel(bool* fresh) {
    purgeClosedChannels();
    for (auto& c : channels_) c->skip = false;
    *fresh = false;
    for (;;) {
        ChunkStreamState* best = nullptr;
        float bestValue = 0;
        for (auto& c : channels_) {
            if (c->skip) continue;
            float share = float(c->weight) / float(totalWeight_);
            float value = float(c->recentCount) / share;
            if (!best || value < bestValue) {
                best = c.get();
                bestValue = value;
            }
        }
        if (!best) return nullptr;
        if (!best->message) {
            if (!best->closing) {
                CriticalSectionGuard guard(lock_);
                best->fetchMessage();
            }
            if (!best->message) {
                best->skip = true;
                continue;
            }
            *fresh = true;
            // Timestamps count from the transport's start; one stamped
            // before it (a connect command made first) goes at 0.
            best->messageTimestamp =
                int32_t(std::max<int64_t>(0, int64_t(best->messageTimestamp) - baseTime_));
        }
        best->recentCount += 1;
        int32_t old = recent_[recentPos_];
        if (old) {
            for (auto& c : channels_) {
                if (c->chunkStreamId == old) {
                    c->recentCount -= 1;
                    break;
                }
            }
        }
        recent_[recentPos_] = best->chunkStreamId;
        recentPos_ = (recentPos_ + 1) % kRecentChunks;
        return best;
    }
}

void RtmpChunkStream::beginChunk(ChunkStreamState* c, bool fresh) {
    current_ = c;
    pos_ = 0;
    sendState_ = 2;
    int fmt = 3;
    if (fresh) {
        StreamMessage* m = c->message;
        c->done = 0;
        // Both are at least 0 (rebased timestamps), so the delta fits.
        int32_t delta = int32_t(int64_t(c->messageTimestamp) - c->lastTimestamp);
        uint32_t length = m->payloadLength();
        uint8_t type = m->type();
        if (uint32_t(c->messageStreamId) == c->headerStreamId() && c->lastTimestamp != 0 && delta >= 0) {
            if (c->headerLength() == length && c->headerType() == type) {
                if (c->timestampField() == uint32_t(delta)) {
                    fmt = 3;
                } else {
                    fmt = 2;
                    c->setTimestampField(delta);
                }
            } else {
                fmt = 1;
                c->setHeaderType(type);
                c->setHeaderLength(length);
                c->setTimestampField(delta);
            }
        } else {
            fmt = 0;
            c->setHeaderType(type);
            c->setHeaderStreamId(uint32_t(c->messageStreamId));
            c->setHeaderLength(length);
            c->setTimestampField(c->messageTimestamp);
        }
    }
    basicHeaderBytes_ = encodeBasicHeader(fmt, c->chunkStreamId, basicHeader_);
    messageHeaderBytes_ = kSendHeaderBytes[fmt];
    needed_ = basicHeaderBytes_;
}

int32_t RtmpChunkStream::encodeBasicHeader(int fmt, int32_t id, uint8_t* out) {
    uint8_t top = uint8_t(fmt << 6);
    if (id <= 63) {
        out[0] = uint8_t(top | id);
        return 1;
    }
    if (id <= 319) {
        out[0] = top;
        out[1] = uint8_t(id - 64);
        return 2;
    }
    out[0] = uint8_t(top | 1);
    out[1] = uint8_t((id - 64) % 256);
    out[2] = uint8_t((id - 64) / 256);
    return 3;
}

void RtmpChunkStream::onOwnControlSent(StreamMessage* message) {
    if (message->type() == kRtmpAcknowledgement) {
        ackPending_ = false;
    } else if (message->type() == kRtmpSetChunkSize && message->payloadLength() >= 4) {
        chunkSize_ = int32_t(bytes::loadBe32(message->payload()) & 0x7FFFFFFF);
        if (chunkSize_ == chunkSizeQueued_) chunkSizeQueued_ = 0;
    }
    delete message;
}

StreamMessage* RtmpChunkStream::send(bool* wrote) {
    CriticalSectionGuard guard(lock_);
    *wrote = false;
    if (handshakeState_ == 1) {
        sendHandshake(wrote);
        return nullptr;
    }
    if (handshakeState_ == 2) {
        sendC2(wrote);
        return nullptr;
    }
    if (limitEnabled_ && !ackPending_ && bytesSent_ > sendLimit_ + 10 * bandwidth_) return nullptr;
    if (!current_) {
        bool fresh = false;
        ChunkStreamState* c = pickChannel(&fresh);
        if (!c) return nullptr;
        beginChunk(c, fresh);
    }
    ChunkStreamState* c = current_;
    StreamMessage* m = c->message;
    uint32_t length = m->payloadLength();
    switch (sendState_) {
    case 2:
        if (!writeStep(basicHeader_, wrote)) return nullptr;
        sendState_ = 3;
        pos_ = 0;
        needed_ = messageHeaderBytes_;
        [[fallthrough]];
    case 3:
        if (!writeStep(c->header, wrote)) return nullptr;
        sendState_ = 4;
        pos_ = 0;
        needed_ = c->hasExtendedTimestamp() ? 4 : 0;
        [[fallthrough]];
    case 4:
        if (!writeStep(c->extendedTimestamp, wrote)) return nullptr;
        sendState_ = 5;
        pos_ = 0;
        needed_ = int32_t(std::min<uint32_t>(uint32_t(chunkSize_), length - uint32_t(c->done)));
        [[fallthrough]];
    case 5:
        if (!writeStep(m->payload() + c->done, wrote)) return nullptr;
        break;
    }
    c->done += pos_;
    pos_ = 0;
    current_ = nullptr;
    sendState_ = 2;
    if (uint32_t(c->done) >= length) {
        c->lastTimestamp = c->messageTimestamp;
        c->message = nullptr;
        c->done = 0;
        if (c->chunkStreamId == kRtmpControlChunkStream) {
            onOwnControlSent(m);
            return nullptr;
        }
        return m;
    }
    // Audio cut into several chunks: larger chunks from the next one on,
    // once the Set Chunk Size has gone out.
    if (m->mediaKind() == 0) {
        int32_t wanted = int32_t(std::min<uint32_t>(length, 1024));
        if (chunkSize_ < wanted && chunkSizeQueued_ != wanted) {
            controlQueue_.push_back(newU32Control(kRtmpSetChunkSize, uint32_t(wanted)));
            chunkSizeQueued_ = wanted;
        }
    }
    return nullptr;
}

bool RtmpChunkStream::addChannel(const std::shared_ptr<ChunkStreamState>& state, uint32_t weight,
                                 int32_t argument) {
    CriticalSectionGuard guard(lock_);
    state->argument = argument;
    state->weight = weight;
    if (state->chunkStreamId == kRtmpControlChunkStream) {
        channels_.insert(channels_.begin(), state);
    } else {
        int32_t candidate = 3;
        size_t at = channels_.size();
        for (size_t i = 0; i < channels_.size(); ++i) {
            int32_t id = channels_[i]->chunkStreamId;
            if (id > candidate) {
                at = i;
                break;
            }
            if (id >= candidate) candidate = id + 1;
        }
        if (candidate > kRtmpMaxChunkStreamId) return false;
        state->chunkStreamId = candidate;
        channels_.insert(channels_.begin() + long(at), state);
    }
    state->registered = true;
    state->closing = false;
    clearRecent();
    totalWeight_ += weight;
    return true;
}

void RtmpChunkStream::closeChannel(ChunkStreamState* state) {
    CriticalSectionGuard guard(lock_);
    state->closing = true;
}

void RtmpChunkStream::queueControl(StreamMessage* message) {
    CriticalSectionGuard guard(lock_);
    controlQueue_.push_back(message);
}

bool RtmpChunkStream::queueUserControl(const uint8_t* bytes, int32_t n) {
    CriticalSectionGuard guard(lock_);
    if (userControlQueue_.size() >= limits_.maxUserControlMessages) return false;
    userControlQueue_.push_back(newControlMessage(kRtmpUserControl, bytes, uint32_t(std::max(n, 0))));
    return true;
}

void RtmpChunkStream::setLimits(const RtmpControlLimits& limits) {
    CriticalSectionGuard guard(lock_);
    limits_ = limits;
}

StreamMessage* RtmpChunkStream::takeNextMessage(MessageChannel** owner) {
    CriticalSectionGuard guard(lock_);
    bool fresh = false;
    ChunkStreamState* c = pickChannel(&fresh);
    if (!c || !fresh) return nullptr;
    StreamMessage* m = c->message;
    c->message = nullptr;
    c->done = 0;
    if (c != control_.get()) *owner = c->owner;
    return m;
}

void RtmpChunkStream::reset() {
    CriticalSectionGuard guard(lock_);
    current_ = nullptr;
    sendState_ = 2;
    pos_ = needed_ = 0;
    for (StreamMessage* m : controlQueue_) delete m;
    for (StreamMessage* m : userControlQueue_) delete m;
    controlQueue_.clear();
    userControlQueue_.clear();
    chunkSizeQueued_ = 0;
    clearRecent();
}

bool RtmpChunkStream::handleEvent(int32_t event, void* object, int32_t value) {
    CriticalSectionGuard guard(lock_);
    auto* m = static_cast<StreamMessage*>(object);
    switch (event) {
    case kChunkEventSendAck:
        if (controlQueueFull()) {
            delete m;
            return false;
        }
        m->setType(kRtmpAcknowledgement);
        controlQueue_.push_back(m);
        ackPending_ = true;
        return true;
    case kChunkEventAckReceived:
        onAcknowledgement(bytes::loadBe32(m->payload()));
        return true;
    case kChunkEventVersion:
        return chunkEventValueOf(object) > 2;
    case kChunkEventS1:
        makeC2(static_cast<const uint8_t*>(object), value);
        return true;
    case kChunkEventS2:
        onS2(static_cast<const uint8_t*>(object));
        return true;
    case kChunkEventPeerBandwidth:
        return onSetPeerBandwidth(bytes::loadBe32(m->payload()), m->payload()[4]);
    case kChunkEventWindowAckSize:
        peerWindowAckSize_ = chunkEventValueOf(object);
        return true;
    default:
        // The old-version event, and any the chunk stream does not know.
        return false;
    }
}

void RtmpChunkStream::onAcknowledgement(uint32_t sequence) {
    CriticalSectionGuard guard(lock_);
    int32_t now = clock();
    uint32_t old = peerAck_;
    uint32_t sent = bytesSent_;
    uint32_t previous = sentAtLastAck_;
    sentAtLastAck_ = sent;
    peerAck_ = sequence;
    if (sequence < old) bytesSent_ = sent - old;
    uint32_t allowance = bandwidth_ * uint32_t(now - lastAckTime_) / 1000;
    lastAckTime_ = now;
    int64_t margin = int64_t(sequence) - int64_t(bytesSent_) + int64_t(bandwidth_);
    int64_t budget = 0;
    if (margin >= 0) {
        budget = bandwidth_;
        int64_t excess = int64_t(sent - previous) - int64_t(allowance);
        if (excess > 0) budget -= excess;
        budget = std::max<int64_t>(budget, margin - int64_t(bandwidth_ / 2) + 1);
        budget = std::max<int64_t>(budget, 0);
    }
    sendLimit_ = bytesSent_ + uint32_t(budget);
}

bool RtmpChunkStream::onSetPeerBandwidth(uint32_t window, uint32_t limitType) {
    CriticalSectionGuard guard(lock_);
    if (window < 1) return true;
    window = std::max<uint32_t>(window, 1000);
    uint32_t next = bandwidth_;
    limitType &= 0xFFFF;
    if (limitType <= 1) {
        lastPeerBandwidth_ = window;
        lastLimitHard_ = limitType == 0;
        if (limitType == 0 || bandwidth_ > window) next = window;
    } else if (lastLimitHard_) {
        next = window;
    }
    if (next == bandwidth_) return true;
    if (controlQueueFull()) return false;
    bandwidth_ = next;
    sendLimit_ += next;
    controlQueue_.push_back(newU32Control(kRtmpWindowAckSize, next));
    return true;
}

void RtmpChunkStream::onS2(const uint8_t* s2) {
    CriticalSectionGuard guard(lock_);
    uint32_t m = bytes::loadBe32(s2 + 4);
    handshakeRoundTrip_ = int32_t(uint32_t(clock()) - bytes::loadBe32(s2) - m);
    uint32_t rate = m != 0 ? uint32_t(1536.0 / double(m) * 1000.0) : 128000000u;
    uint32_t estimate = rate + uint32_t(handshakeRoundTrip_ >> 2) * (rate / 1000);
    estimatedBandwidth_ = std::max<uint32_t>(1000, estimate);
}

void RtmpChunkStream::makeC2(const uint8_t* s1, int32_t readMs) {
    CriticalSectionGuard guard(lock_);
    c2_.reset(new uint8_t[kRtmpHandshakeBytes]);
    std::memcpy(c2_.get(), s1, kRtmpHandshakeBytes);
    rtmpWriteU32(c2_.get() + 4, uint32_t(readMs));
    c2Left_ = kRtmpHandshakeBytes;
}

void RtmpChunkStream::setLimitEnabled(bool on) {
    CriticalSectionGuard guard(lock_);
    limitEnabled_ = on;
}

#define RTMP_LOCKED_GETTER(type, name, field)                                                                \
    type RtmpChunkStream::name() {                                                                           \
        CriticalSectionGuard guard(lock_);                                                                   \
        return field;                                                                                        \
    }
RTMP_LOCKED_GETTER(int32_t, chunkSize, chunkSize_)
RTMP_LOCKED_GETTER(uint32_t, bandwidth, bandwidth_)
RTMP_LOCKED_GETTER(uint32_t, sendLimit, sendLimit_)
RTMP_LOCKED_GETTER(uint32_t, bytesSent, bytesSent_)
RTMP_LOCKED_GETTER(bool, ackPending, ackPending_)
RTMP_LOCKED_GETTER(int32_t, handshakeState, handshakeState_)
RTMP_LOCKED_GETTER(uint32_t, peerWindowAckSize, peerWindowAckSize_)
RTMP_LOCKED_GETTER(uint32_t, estimatedBandwidth, estimatedBandwidth_)
RTMP_LOCKED_GETTER(int32_t, handshakeRoundTrip, handshakeRoundTrip_)
RTMP_LOCKED_GETTER(size_t, queuedControlCount, controlQueue_.size() + userControlQueue_.size())
#undef RTMP_LOCKED_GETTER

std::vector<int32_t> RtmpChunkStream::recentIds() {
    CriticalSectionGuard guard(lock_);
    std::vector<int32_t> out;
    for (int i = 0; i < kRecentChunks; ++i) {
        int32_t id = recent_[(recentPos_ + i) % kRecentChunks];
        if (id) out.push_back(id);
    }
    return out;
}

std::vector<int32_t> RtmpChunkStream::channelIds() {
    CriticalSectionGuard guard(lock_);
    std::vector<int32_t> out;
    for (auto& c : channels_) out.push_back(c->chunkStreamId);
    return out;
}

} // namespace player
