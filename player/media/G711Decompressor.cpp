#include "player/media/G711Decompressor.h"

#include "player/media/G711Codec.h"

#include <algorithm>
#include <cstring>

namespace player {

void G711Decompressor::reset(SoundDesc*, int) {
    loaded_ = false;
    added_ = 0;
}

void G711Decompressor::topUp() {
    if (loaded_) return;
    if (!desc_ || !desc_->data || desc_->dataLength <= added_) {
        loaded_ = true;
        return;
    }
    int n = std::min(desc_->dataLength - added_, kRingBytes - count_);
    for (int i = 0; i < n; ++i) ring_[(read_ + count_ + i) % kRingBytes] = desc_->data[added_ + i];
    count_ += n;
    added_ += n;
    // Bytes that did not fit wait until the ring drains; none is overwritten.
    if (added_ >= desc_->dataLength) loaded_ = true;
}

int G711Decompressor::decode(void* out, int frames, int) {
    if (count_ == 0) read_ = 0;
    topUp();
    if (frames <= 0) return 0;
    const bool alaw = desc_ && soundformat::codec(desc_->format) == soundformat::kG711ALaw;
    block_.resize(frames);
    int produced = 0;
    while (produced < frames) {
        if (count_ == 0) {
            read_ = 0;
            topUp();
            if (count_ == 0) break;
        }
        uint8_t b = ring_[read_];
        read_ = (read_ + 1) % kRingBytes;
        --count_;
        block_[produced++] = alaw ? alawToLinear(b) : ulawToLinear(b);
        if (!loaded_ && count_ < kRingBytes) topUp();
    }
    if (produced == 0) return 0;
    if (produced != concealer_.frameSize()) concealer_.init(produced);
    concealer_.addToHistory(block_.data());
    if (out) std::memcpy(out, block_.data(), produced * sizeof(int16_t));
    return produced;
}

int G711Decompressor::conceal(int16_t* out, int frames) {
    int n = decode(out, frames, 0);
    if (n > 0) return n;
    int size = concealer_.frameSize();
    if (size <= 0 || frames <= 0 || !out) return 0;
    block_.resize(size);
    concealer_.conceal(block_.data());
    // A frame larger than the caller's room is cut to it.
    n = std::min(size, frames);
    std::memcpy(out, block_.data(), n * sizeof(int16_t));
    return n;
}

} // namespace player
