#include "player/stream/AppendInput.h"

#include <cstring>

#include "player/media/StreamMessage.h"

namespace player {

namespace {
uint32_t be24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
StreamMessage* emptyAudio(int32_t timeMs) {
    auto* m = new StreamMessage(0);
    m->setType(8);
    m->setPayloadLength(0);
    m->setTimestamp(uint32_t(timeMs));
    return m;
}
} // namespace

size_t AppendInput::parse(const Sink& sink) {
    if (failed_) return 0;
    size_t at = 0, handed = 0;
    if (needHeader_) {
        if (pending_.size() < 9) return 0;
        if (std::memcmp(pending_.data(), "QVD", 3) != 0) {
            failed_ = true;
            pending_.clear();
            return 0;
        }
        const uint32_t offset = uint32_t(pending_[5]) << 24 | be24(&pending_[6]);
        // The rest of the header, then the first size field; a header that
        // claims less than its own 9 bytes is read as 9.
        skip_ = (offset > 9 ? offset - 9 : 0) + 4;
        at = 9;
        needHeader_ = false;
    }
    for (;;) {
        const size_t left = pending_.size() - at;
        if (skip_) {
            if (left < skip_) {
                skip_ -= uint32_t(left);
                at = pending_.size();
                break;
            }
            at += skip_;
            skip_ = 0;
            continue;
        }
        if (left < 11) break;
        const uint8_t* h = &pending_[at];
        const uint32_t length = be24(h + 1);
        if (left < 11 + size_t(length)) break;
        const uint32_t stamp = be24(h + 4) | uint32_t(h[7]) << 24;
        auto* m = new StreamMessage(length);
        m->setType(h[0]);
        if (length) m->appendPayload(h + 11, length);
        m->setPayloadLength(length);
        m->setStreamId(be24(h + 8));
        if (rebasePending_) {
            baseOffset_ = int32_t(stamp) - rebaseFrom_;
            rebasePending_ = false;
        }
        int32_t t = int32_t(stamp) - baseOffset_;
        if (t < 0) t = 0;
        m->setTimestamp(baseOffset_ ? uint32_t(t) : stamp);
        lastTimeMs_ = int32_t(m->timestamp());
        if ((h[0] == 9 || h[0] == 41) && length) {
            lastVideoCodec_ = h[11] & 0x0F;
            lastVideoStreamId_ = be24(h + 8);
        }
        at += 11 + length;
        skip_ = 4;
        ++handed;
        sink(m);
    }
    consumed_ += at;
    pending_.erase(pending_.begin(), pending_.begin() + long(at));
    return handed;
}

void AppendInput::reset(bool begin, const Sink& sink) {
    if (consumed_) {
        rebasePending_ = true;
        rebaseFrom_ = lastTimeMs_;
    }
    pending_.clear();
    consumed_ = 0;
    skip_ = 0;
    beginFlag_ = begin;
    if (begin) needHeader_ = true;
    ended_ = false;
    if (sink) sink(emptyAudio(lastTimeMs_));
}

void AppendInput::endSequence(const Sink& sink) {
    if (ended_) return;
    ended_ = true;
    if (!sink) return;
    if (lastVideoCodec_ == 7) {
        static const uint8_t bytes[6] = {0x17, 0x02, 0, 0, 0, 0};
        auto* end = new StreamMessage(6);
        end->setType(9);
        end->appendPayload(bytes, 6);
        end->setPayloadLength(6);
        end->setStreamId(lastVideoStreamId_);
        end->setTimestamp(uint32_t(lastTimeMs_));
        sink(end);
    }
    sink(emptyAudio(lastTimeMs_));
}

} // namespace player
