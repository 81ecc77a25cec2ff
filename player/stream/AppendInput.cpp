#include "player/stream/AppendInput.h"

#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/StreamMessage.h"

namespace player {

namespace {

StreamMessage* emptyAudio(int32_t timeMs, uint32_t streamId) {
    auto* m = new StreamMessage(0);
    m->setType(8);
    m->setPayloadLength(0);
    m->setTimestamp(uint32_t(timeMs));
    m->setStreamId(streamId);
    return m;
}

} // namespace

// ---- ByteRing

bool ByteRing::peek(uint8_t* dst, size_t n) const {
    if (available() < n) return false;
    const size_t fromOwned = std::min(n, owned_.size() - ownedOffset_);
    if (fromOwned) std::memcpy(dst, owned_.data() + ownedOffset_, fromOwned);
    if (n > fromOwned) std::memcpy(dst + fromOwned, external_ + externalOffset_, n - fromOwned);
    return true;
}

bool ByteRing::read(uint8_t* dst, size_t n) {
    if (!peek(dst, n)) return false;
    consume(n);
    return true;
}

void ByteRing::consume(size_t n) {
    n = std::min(n, available());
    consumed_ += n;
    const size_t fromOwned = std::min(n, owned_.size() - ownedOffset_);
    ownedOffset_ += fromOwned;
    if (ownedOffset_ == owned_.size()) {
        owned_.clear();
        ownedOffset_ = 0;
    }
    externalOffset_ += n - fromOwned;
}

void ByteRing::setExternal(const uint8_t* bytes, size_t n) {
    external_ = bytes;
    externalLength_ = bytes ? n : 0;
    externalOffset_ = 0;
}

void ByteRing::keepRest() {
    if (ownedOffset_) {
        owned_.erase(owned_.begin(), owned_.begin() + ptrdiff_t(ownedOffset_));
        ownedOffset_ = 0;
    }
    if (externalOffset_ < externalLength_)
        owned_.insert(owned_.end(), external_ + externalOffset_, external_ + externalLength_);
    setExternal(nullptr, 0);
}

void ByteRing::clear() {
    owned_.clear();
    owned_.shrink_to_fit();
    ownedOffset_ = 0;
    setExternal(nullptr, 0);
    consumed_ = 0;
}

// ---- QvdTagReader

QvdTagReader::~QvdTagReader() = default;

void QvdTagReader::readHeader(bool* enoughData, bool* recognised) {
    uint8_t h[9];
    *enoughData = input_.ring().peek(h, sizeof h);
    *recognised = false;
    if (!*enoughData || std::memcmp(h, "QVD", 3) != 0) return;
    *recognised = true;
    videoFlag_ = h[4] & 1;
    input_.ring().consume(sizeof h);
    const uint32_t offset = bytes::loadBe32(h + 5);
    // The rest of the header, then the first size field. A header that
    // claims less than its own 9 bytes is read as 9 (the first size field
    // only), never as a negative skip.
    skip_ = (offset > 9 ? offset - 9 : 0) + 4;
    videoSeen_ = false;
}

StreamMessage* QvdTagReader::readTag() {
    ByteRing& ring = input_.ring();
    if (skip_) {
        if (ring.available() < skip_) return nullptr;
        ring.consume(skip_);
        skip_ = 0;
    }
    if (!partial_) {
        tagPosition_ = ring.consumed();
        uint8_t h[11];
        if (!ring.read(h, sizeof h)) return nullptr;
        const uint32_t length = bytes::loadBe24(h + 1);
        // The payload at most the header's 24-bit length: it grows as the
        // bytes come.
        partial_ = std::make_unique<StreamMessage>(0);
        partial_->setType(h[0]);
        partial_->setTimestamp(bytes::loadBe24(h + 4) | uint32_t(h[7]) << 24);
        partial_->setStreamId(bytes::loadBe24(h + 8));
        partial_->setPayloadLength(length);
        if (length && !partial_->reallocatePayload(length)) {
            partial_.reset();
            return nullptr;
        }
        payloadRead_ = 0;
    }
    const uint32_t length = partial_->payloadLength();
    const uint32_t take = uint32_t(std::min<uint64_t>(length - payloadRead_, ring.available()));
    if (take) {
        ring.read(partial_->payload() + payloadRead_, take);
        payloadRead_ += take;
    }
    if (payloadRead_ < length) return nullptr;
    StreamMessage* m = partial_.release();
    const uint8_t type = m->type();
    // Seek points: every tag until the first video tag, then the video key
    // frames.
    if (!videoSeen_ && !isRtmpVideo(type)) {
        input_.noteSeekPoint(int32_t(m->timestamp()), tagPosition_);
    } else {
        videoSeen_ = true;
        if (type == kRtmpVideo && length && (m->payload()[0] >> 4) == 1)
            input_.noteSeekPoint(int32_t(m->timestamp()), tagPosition_);
    }
    skip_ = 4;
    return m;
}

void QvdTagReader::reset() {
    skip_ = 0;
    partial_.reset();
}

// ---- AppendInput

AppendInput::AppendInput() {
    readers_.push_back(std::make_unique<QvdTagReader>(*this));
}

AppendInput::~AppendInput() = default;

int32_t AppendInput::append(const uint8_t* bytes, size_t n, const Sink& sink) {
    if (failed_) return 1;
    if (busy_) return 2;
    busy_ = true;
    if (bytes && n) ring_.setExternal(bytes, n);
    while (parseOne(sink)) {
    }
    ring_.keepRest();
    busy_ = false;
    return 0;
}

bool AppendInput::parseOne(const Sink& sink) {
    if (failed_) return false;
    if (needHeader_) {
        bool allEnough = true;
        for (auto& reader : readers_) {
            bool enough = false, recognised = false;
            reader->readHeader(&enough, &recognised);
            if (enough && recognised) {
                activeReader_ = reader.get();
                needHeader_ = false;
                break;
            }
            allEnough = allEnough && enough;
        }
        if (needHeader_) {
            if (allEnough) {
                // No reader knows these bytes: they and whatever follows
                // are ignored.
                failed_ = true;
                ring_.clear();
            }
            return false;
        }
    }
    if (!activeReader_) return false;
    seekPointPending_ = false;
    StreamMessage* m = activeReader_->readTag();
    if (!m) return false;
    const int32_t stamp = int32_t(m->timestamp());
    if (rebasePending_) {
        // Timestamps are 32-bit and wrap: the offset is taken modulo 2^32
        // as it is applied below.
        baseOffset_ = int32_t(uint32_t(stamp) - uint32_t(rebaseFrom_));
        rebasePending_ = false;
    }
    int32_t t = int32_t(uint32_t(stamp) - uint32_t(baseOffset_));
    if (t < 0) t = 0;
    if (baseOffset_) m->setTimestamp(uint32_t(t));
    lastTimeMs_ = int32_t(m->timestamp());
    if (isRtmpVideo(m->type()) && m->payloadLength()) {
        lastVideoCodec_ = m->payload()[0] & 0x0F;
        lastVideoStreamId_ = m->streamId();
    }
    if (sink)
        sink(m);
    else
        delete m;
    if (seekPointPending_) {
        seekPointPending_ = false;
        if (seekPoints_) seekPoints_(seekPointTimeMs_, seekPointPosition_);
    }
    return true;
}

void AppendInput::reset(bool begin) {
    if (ring_.consumed()) {
        rebasePending_ = true;
        rebaseFrom_ = lastTimeMs_;
    }
    if (activeReader_) activeReader_->reset();
    // What was held belongs to the old position.
    ring_.clear();
    ended_ = false;
    if (begin) needHeader_ = true;
}

void AppendInput::resetPosition(int32_t targetMs) {
    if (activeReader_) activeReader_->reset();
    ring_.clear();
    ended_ = false;
    lastTimeMs_ = targetMs;
}

void AppendInput::resetAction(bool begin, const Sink& sink, uint32_t streamId) {
    reset(begin);
    if (sink) sink(emptyAudio(lastTimeMs_, streamId));
}

void AppendInput::endSequence(const Sink& sink, uint32_t streamId) {
    if (ended_) return;
    ended_ = true;
    if (sink && lastVideoCodec_ == 7) {
        static const uint8_t bytes[6] = {0x17, 0x02, 0, 0, 0, 0};
        auto* end = new StreamMessage(6);
        end->setType(9);
        end->appendPayload(bytes, 6);
        end->setPayloadLength(6);
        end->setStreamId(lastVideoStreamId_);
        end->setTimestamp(uint32_t(lastTimeMs_));
        sink(end);
    }
    if (sink) sink(emptyAudio(lastTimeMs_, streamId));
    if (activeReader_) activeReader_->reset();
}

void AppendInput::clear() {
    activeReader_ = nullptr;
    readers_.clear();
    ring_.clear();
}

} // namespace player
