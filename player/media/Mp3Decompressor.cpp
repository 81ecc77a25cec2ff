#include "player/media/Mp3Decompressor.h"

#include "player/media/Mp3FrameHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {

Mp3Decompressor::Mp3Decompressor() : decoder_(std::make_unique<Mp3FrameDecoder>()) {}

Mp3Decompressor::~Mp3Decompressor() = default;

int Mp3Decompressor::outputRate() const {
    return desc_ ? soundformat::rate(desc_->format) : 44100;
}
int Mp3Decompressor::outputChannels() const {
    return desc_ ? soundformat::channels(desc_->format) : 2;
}

void Mp3Decompressor::setup(SoundDesc* desc, int reset, int compute) {
    desc_ = desc;
    data_ = desc ? desc->data : nullptr;
    phase_ = 0;
    guardFed_ = false;
    pendingSkip_ = desc ? std::max(desc->latency, 0) : 0;
    if (decoder_) {
        dataPointer_ = data_;
        inputOffset_ = 0;
        if (reset) {
            decoder_->reset();
            buffered_ = 0;
        }
    }
    if (desc && desc->data && desc->dataLength > 4) {
        sourceRate_ = -1;
        if (desc->samplesPerBlock) {
            sourceRate_ = soundformat::rate(desc->format);
            sourceChannels_ = soundformat::channels(desc->format);
        } else {
            double samples = 0;
            Mp3FrameHeader h;
            int offset = std::max(id3v2TagLength(desc->data, desc->dataLength), 0);
            while (offset + 4 <= desc->dataLength) {
                if (!parseMp3FrameHeader(desc->data + offset, h)) {
                    ++offset;
                    continue;
                }
                if (sourceRate_ < 0) {
                    sourceRate_ = h.sampleRate;
                    sourceChannels_ = h.channels;
                } else if (h.sampleRate != sourceRate_) {
                    break;
                }
                samples += h.samplesPerFrame;
                if (!compute) break;
                offset += h.frameLength / 8;
            }
            // Data without any header keeps the rate frames would be decoded at.
            if (sourceRate_ < 0) sourceRate_ = 44100;
            if (compute)
                desc->sampleCount =
                    static_cast<int>(std::lround(samples * soundformat::rate(desc->format) / sourceRate_));
        }
    }
    if (reset) {
        historyCount_ = 0;
        std::memset(history_, 0, sizeof history_);
    }
    status_ = 0;
}

void Mp3Decompressor::restart(SoundDesc* desc) {
    setup(desc, 1, 0);
}

bool Mp3Decompressor::usesBuffer(const uint8_t* start, int length) {
    return decoder_ && decoder_->usesBuffer(start, length);
}

int Mp3Decompressor::decode(void* out, int frames, int) {
    if (!out) {
        if (frames > 0) pendingSkip_ += frames;
        return frames;
    }
    if (pendingSkip_ > 0) {
        // What was skipped stays skipped when the data runs out part way.
        pendingSkip_ -= decodeFrames(nullptr, pendingSkip_);
        if (pendingSkip_ > 0) return 0;
    }
    pendingSkip_ = 0;
    return decodeFrames(static_cast<uint8_t*>(out), frames);
}

int Mp3Decompressor::convertBuffer(uint8_t* out, int room) {
    const int outCh = outputChannels();
    const int outRate = outputRate();
    if (outRate == sourceRate_ && outCh == sourceChannels_) {
        int n = std::min(room, buffered_);
        n -= n % (2 * outCh);
        if (out) std::memcpy(out, buffer_, n);
        std::memmove(buffer_, buffer_ + n, buffered_ - n);
        buffered_ -= n;
        return n;
    }
    const int srcCh = sourceChannels_;
    const auto* src = reinterpret_cast<const int16_t*>(buffer_);
    const int srcFrames = buffered_ / (2 * srcCh);
    const int maxOut = room / (2 * outCh);
    const bool hold = outRate != sourceRate_;
    auto* dst = reinterpret_cast<int16_t*>(out);
    int used = 0;
    int emitted = 0;
    while (emitted < maxOut) {
        while (phase_ >= 0 && used < srcFrames) {
            phase_ -= outRate;
            HistoryFrame& f = history_[historyCount_ % kHistoryFrames];
            f.left = src[used * srcCh];
            f.right = src[used * srcCh + (srcCh == 2 ? 1 : 0)];
            ++historyCount_;
            ++used;
        }
        if (phase_ >= 0) break;
        if (dst) {
            unsigned back = hold ? kHoldDelay : 0;
            const HistoryFrame& f = history_[(historyCount_ + kHistoryFrames - 1 - back) % kHistoryFrames];
            auto clip = [](float v) {
                return static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0f, 32767.0f));
            };
            dst[emitted * outCh] = clip(f.left);
            if (outCh == 2) dst[emitted * outCh + 1] = clip(f.right);
        }
        ++emitted;
        phase_ += sourceRate_;
    }
    int rest = (srcFrames - used) * 2 * srcCh;
    std::memmove(buffer_, buffer_ + used * 2 * srcCh, rest);
    buffered_ = rest;
    return emitted * 2 * outCh;
}

int Mp3Decompressor::skipByHeaders(int frames) {
    if (!decoder_ || guardFed_ || frames <= 0 || buffered_ > 0) return 0;
    const double outRate = outputRate();
    int64_t target = std::llround(frames * sourceRate_ / outRate) - kSkipWarmup;
    // Where libmad would go on reading, in the description's data.
    int pos = inputOffset_ - decoder_->unconsumedBytes();
    if (pos == 0) pos = std::max(id3v2TagLength(dataPointer_, dataLength_), 0);
    int64_t skippedSamples = 0;
    Mp3FrameHeader h;
    while (pos >= 0 && pos + 4 <= dataLength_) {
        if (!parseMp3FrameHeader(dataPointer_ + pos, h)) {
            int next = pos + 1;
            while (next + 4 <= dataLength_ &&
                   !(dataPointer_[next] == 0xFF && parseMp3FrameHeader(dataPointer_ + next, h)))
                ++next;
            if (next + 4 > dataLength_) break;
            pos = next;
        }
        int bytes = h.frameLength / 8;
        if (h.samplesPerFrame >= target || pos + bytes > dataLength_) break;
        pos += bytes;
        target -= h.samplesPerFrame;
        skippedSamples += h.samplesPerFrame;
    }
    if (skippedSamples == 0) return 0;
    inputOffset_ = pos;
    buffered_ = 0;
    decoder_->reset();
    return static_cast<int>(std::llround(skippedSamples * outRate / sourceRate_));
}

int Mp3Decompressor::decodeFrames(uint8_t* out, int frames) {
    if (!decoder_) {
        status_ = Mp3FrameDecoder::kUnusable;
        return 0;
    }
    if (frames <= 0) return 0;
    // Data that moved is followed whether or not the description said it
    // might: libmad must never read the old block.
    if (dataPointer_ && desc_->data != dataPointer_)
        decoder_->relocate(dataPointer_, dataLength_, desc_->data, std::max(desc_->dataLength, 0));
    dataPointer_ = desc_->data;
    dataLength_ = std::max(desc_->dataLength, 0);
    if (!dataPointer_) return 0;

    static const uint8_t kGuard[MAD_BUFFER_GUARD] = {};
    const int bytesPerFrame = 2 * outputChannels();
    const int64_t wanted = static_cast<int64_t>(frames) * bytesPerFrame;
    int64_t delivered = 0;
    auto emit = [&] {
        delivered += convertBuffer(out ? out + delivered : nullptr, static_cast<int>(wanted - delivered));
    };

    emit();
    if (!out)
        delivered +=
            static_cast<int64_t>(skipByHeaders(static_cast<int>((wanted - delivered) / bytesPerFrame))) *
            bytesPerFrame;
    while (delivered < wanted) {
        int written = 0;
        int rate = 0;
        int channels = 0;
        int st = decoder_->mp3DecodeFrame(reinterpret_cast<int16_t*>(buffer_ + buffered_),
                                          kBufferBytes - buffered_, &written, &rate, &channels);
        if (rate > 0 && (rate != sourceRate_ || channels != sourceChannels_)) {
            sourceRate_ = rate;
            sourceChannels_ = channels;
        }
        buffered_ += written;
        status_ = st;
        switch (st) {
        case Mp3FrameDecoder::kNeedsData: {
            if (!out)
                delivered += static_cast<int64_t>(
                                 skipByHeaders(static_cast<int>((wanted - delivered) / bytesPerFrame))) *
                             bytesPerFrame;
            int accepted = 0;
            if (inputOffset_ == 0 && decoder_->unconsumedBytes() == 0) {
                // A tag in front is passed over whole (libmad would look for
                // frames inside it); until its header is in, wait.
                int tag = id3v2TagLength(dataPointer_, dataLength_);
                if (tag < 0 && !desc_->complete) return static_cast<int>(delivered / bytesPerFrame);
                if (tag > 0) {
                    if (tag > dataLength_ && !desc_->complete)
                        return static_cast<int>(delivered / bytesPerFrame);
                    inputOffset_ = std::min(tag, dataLength_);
                }
            }
            if (inputOffset_ < dataLength_) {
                const int length = dataLength_ - inputOffset_;
                accepted = desc_->packet ? decoder_->feedPacket(length, dataPointer_ + inputOffset_)
                                         : decoder_->feed(length, dataPointer_ + inputOffset_);
                inputOffset_ += accepted;
            } else if (desc_->complete && desc_->samplesPerBlock == 0 && !guardFed_ &&
                       decoder_->unconsumedBytes() > 0) {
                // libmad decodes a frame only with a few bytes behind it: the
                // last frame of a complete sound gets zeros.
                guardFed_ = true;
                accepted = decoder_->feed(MAD_BUFFER_GUARD, kGuard);
            }
            if (accepted > 0) continue;
            return static_cast<int>(delivered / bytesPerFrame);
        }
        case Mp3FrameDecoder::kLostSync:
            return static_cast<int>(delivered / bytesPerFrame);
        case Mp3FrameDecoder::kNoSamples:
            if (out) std::memset(out + delivered, 0, wanted - delivered);
            delivered = wanted;
            return frames;
        case Mp3FrameDecoder::kUnusable:
            decoder_.reset();
            return static_cast<int>(delivered / bytesPerFrame);
        default:
            if (written == 0) return static_cast<int>(delivered / bytesPerFrame);
            emit();
            break;
        }
    }
    return static_cast<int>(delivered / bytesPerFrame);
}

} // namespace player
