#include "player/media/Mp3FrameDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace player {

Mp3FrameDecoder::Mp3FrameDecoder() {
    construct();
}

Mp3FrameDecoder::~Mp3FrameDecoder() {
    finish();
}

void Mp3FrameDecoder::construct() {
    mad_stream_init(&stream_);
    mad_frame_init(&frame_);
    mad_synth_init(&synth_);
    state_ = 0;
    position_ = 0;
    count_ = 0;
    carryLength_ = 0;
    resumeSync_ = 1;
    initialised_ = true;
}

void Mp3FrameDecoder::finish() {
    if (!initialised_) return;
    mad_synth_finish(&synth_);
    mad_frame_finish(&frame_);
    mad_stream_finish(&stream_);
    std::vector<uint8_t>().swap(carry_);
    carryLength_ = 0;
    initialised_ = false;
}

void Mp3FrameDecoder::reset() {
    finish();
    construct();
}

int Mp3FrameDecoder::feed(int length, const uint8_t* data) {
    if (length <= 0 || !data) {
        carryLength_ = 0;
        return 0;
    }
    if (carryLength_ > 0) {
        std::vector<uint8_t> joined;
        try {
            joined.resize(static_cast<size_t>(carryLength_) + length);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        std::memcpy(joined.data(), carry_.data(), carryLength_);
        std::memcpy(joined.data() + carryLength_, data, length);
        carry_.swap(joined);
        mad_stream_buffer(&stream_, carry_.data(), carry_.size());
    } else {
        mad_stream_buffer(&stream_, data, length);
    }
    stream_.sync = resumeSync_;
    state_ = 1;
    carryLength_ = 0;
    return length;
}

static inline int16_t scaleSample(mad_fixed_t x) {
    x += 1L << 12;
    if (x >= MAD_F_ONE)
        x = MAD_F_ONE - 1;
    else if (x < -MAD_F_ONE)
        x = -MAD_F_ONE;
    return static_cast<int16_t>(x >> 13);
}

int Mp3FrameDecoder::mp3DecodeFrame(int16_t* out, int room, int* written, int* sampleRate, int* channels) {
    *written = 0;
    if (state_ == 0) return kNeedsData;
    if (state_ != 1) return kUnusable;
    if (position_ >= count_) {
        const int wasSynced = stream_.sync;
        if (mad_header_decode(&frame_.header, &stream_) == -1) {
            mad_error e = stream_.error;
            if (e == MAD_ERROR_LOSTSYNC) return kLostSync;
            if (e == MAD_ERROR_BUFLEN || e == MAD_ERROR_BUFPTR) {
                if (e == MAD_ERROR_BUFLEN && stream_.next_frame && stream_.bufend > stream_.next_frame) {
                    size_t tail = static_cast<size_t>(stream_.bufend - stream_.next_frame);
                    std::vector<uint8_t> kept;
                    try {
                        kept.assign(stream_.next_frame, stream_.bufend);
                    } catch (const std::bad_alloc&) {
                        return kNoSamples;
                    }
                    carry_.swap(kept);
                    carryLength_ = static_cast<int>(tail);
                }
                mad_stream_buffer(&stream_, nullptr, 0);
                resumeSync_ = wasSynced;
                state_ = 0;
                return kNeedsData;
            }
            // A bad layer, bit rate or sample rate in a header is only a
            // false sync: decoding resumes at the next header.
            if (MAD_RECOVERABLE(e)) return kLostSync;
            return kUnusable;
        }
        *sampleRate = static_cast<int>(frame_.header.samplerate);
        *channels = frame_.header.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
        if (mad_frame_decode(&frame_, &stream_) == -1 && !MAD_RECOVERABLE(stream_.error)) {
            if (out && room > 0) std::memset(out, 0, room);
            return kDecoded;
        }
        mad_synth_frame(&synth_, &frame_);
        if (synth_.pcm.length == 0) return kNoSamples;
        position_ = 0;
        count_ = synth_.pcm.length;
    }
    const int ch = synth_.pcm.channels;
    const int bytesPerFrame = 2 * ch;
    int n = std::min(count_ - position_, room / bytesPerFrame);
    const mad_fixed_t* left = synth_.pcm.samples[0] + position_;
    const mad_fixed_t* right = synth_.pcm.samples[1] + position_;
    if (ch == 2) {
        for (int i = 0; i < n; ++i) {
            out[2 * i] = scaleSample(left[i]);
            out[2 * i + 1] = scaleSample(right[i]);
        }
    } else {
        for (int i = 0; i < n; ++i) out[i] = scaleSample(left[i]);
    }
    *written = n * bytesPerFrame;
    position_ += n;
    if (position_ >= count_) position_ = count_ = 0;
    return kDecoded;
}

void Mp3FrameDecoder::relocate(const uint8_t* oldBlock, int length, const uint8_t* newBlock, int newLength) {
    const unsigned char* start = stream_.buffer;
    if (state_ != 1 || !start || start < oldBlock || stream_.bufend > oldBlock + length) return;
    if (stream_.bufend - oldBlock > newLength) {
        reset();
        return;
    }
    std::ptrdiff_t delta = newBlock - oldBlock;
    auto move = [delta](const unsigned char*& p) {
        if (p) p += delta;
    };
    move(stream_.buffer);
    move(stream_.bufend);
    move(stream_.this_frame);
    move(stream_.next_frame);
    move(stream_.ptr.byte);
}

bool Mp3FrameDecoder::usesBuffer(const uint8_t* start, int length) const {
    const unsigned char* b = stream_.buffer;
    return state_ == 1 && b && b >= start && b < start + length;
}

int Mp3FrameDecoder::unconsumedBytes() const {
    if (state_ == 1 && stream_.next_frame && stream_.bufend >= stream_.next_frame)
        return static_cast<int>(stream_.bufend - stream_.next_frame);
    return carryLength_;
}

} // namespace player
