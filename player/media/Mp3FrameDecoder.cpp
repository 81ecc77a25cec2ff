#include "player/media/Mp3FrameDecoder.h"

#include "player/media/Mp3FrameHeader.h"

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
    guardLength_ = 0;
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
    guardLength_ = 0;
    return length;
}

int Mp3FrameDecoder::feedPacket(int length, const uint8_t* data) {
    if (length <= 0 || !data) {
        carryLength_ = 0;
        return 0;
    }
    const size_t joinedLength = static_cast<size_t>(carryLength_) + length;
    std::vector<uint8_t> joined;
    try {
        joined.reserve(joinedLength + MAD_BUFFER_GUARD);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    joined.assign(carry_.begin(), carry_.begin() + carryLength_);
    joined.insert(joined.end(), data, data + length);
    // Walk the frames from the start (a carried-over frame starts there).
    size_t offset = 0;
    size_t last = joinedLength;
    Mp3FrameHeader h;
    while (offset + 4 <= joinedLength && parseMp3FrameHeader(joined.data() + offset, h)) {
        last = offset;
        offset += h.frameLength / 8;
    }
    int guard = 0;
    if (offset == joinedLength && last < joinedLength) {
        joined.insert(joined.end(), MAD_BUFFER_GUARD, 0);
        guard = MAD_BUFFER_GUARD;
    }
    carry_.swap(joined);
    mad_stream_buffer(&stream_, carry_.data(), carry_.size());
    stream_.sync = resumeSync_;
    state_ = 1;
    carryLength_ = 0;
    guardLength_ = guard;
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
        if (guardLength_ > 0 && stream_.next_frame >= stream_.bufend - guardLength_) {
            // Only the zeros behind a packet's last frame are left: the next
            // packet goes on from its header.
            mad_stream_buffer(&stream_, nullptr, 0);
            carryLength_ = 0;
            guardLength_ = 0;
            resumeSync_ = 1;
            state_ = 0;
            return kNeedsData;
        }
        const int wasSynced = stream_.sync;
        if (mad_header_decode(&frame_.header, &stream_) == -1) {
            mad_error e = stream_.error;
            if (e == MAD_ERROR_LOSTSYNC) return kLostSync;
            if (e == MAD_ERROR_BUFLEN || e == MAD_ERROR_BUFPTR) {
                const unsigned char* end = stream_.bufend - guardLength_;
                carryLength_ = 0;
                if (e == MAD_ERROR_BUFLEN && stream_.next_frame && end > stream_.next_frame) {
                    size_t tail = static_cast<size_t>(end - stream_.next_frame);
                    std::vector<uint8_t> kept;
                    try {
                        kept.assign(stream_.next_frame, end);
                    } catch (const std::bad_alloc&) {
                        return kNoSamples;
                    }
                    carry_.swap(kept);
                    carryLength_ = static_cast<int>(tail);
                }
                mad_stream_buffer(&stream_, nullptr, 0);
                guardLength_ = 0;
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
        const bool lastOfPacket = guardLength_ > 0 && frame_.header.layer == MAD_LAYER_III &&
                                  stream_.next_frame == stream_.bufend - guardLength_;
        if (lastOfPacket) keepReservoir(true);
        const int decoded = mad_frame_decode(&frame_, &stream_);
        if (lastOfPacket) keepReservoir(false);
        if (decoded == -1 && !MAD_RECOVERABLE(stream_.error)) {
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

void Mp3FrameDecoder::keepReservoir(bool before) {
    if (before) {
        // What the reservoir holds before the frame adds its own bytes.
        reservoir_.clear();
        if (stream_.main_data && stream_.md_len > 0)
            reservoir_.assign(*stream_.main_data, *stream_.main_data + stream_.md_len);
        return;
    }
    // The zeros behind the frame read as a next frame whose data starts at
    // its own header: libmad gave this frame all its bytes and emptied the
    // reservoir. The next packet's first frame may reach back into them, so
    // the reservoir becomes the tail of what it held and this frame's data
    // (all after its header, check word and side information).
    const unsigned char* frame = stream_.this_frame;
    const bool mpeg1 = (frame[1] & 0x08) != 0;
    const bool mono = (frame[3] >> 6) == 3;
    const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const unsigned char* data = frame + 4 + ((frame[1] & 0x01) ? 0 : 2) + side;
    if (!stream_.main_data || data > stream_.next_frame) return;
    reservoir_.insert(reservoir_.end(), data, stream_.next_frame);
    const size_t keep = std::min<size_t>(reservoir_.size(), kReservoirBytes);
    std::memcpy(*stream_.main_data, reservoir_.data() + reservoir_.size() - keep, keep);
    stream_.md_len = static_cast<unsigned int>(keep);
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
        return std::max(static_cast<int>(stream_.bufend - stream_.next_frame) - guardLength_, 0);
    return carryLength_;
}

} // namespace player
