#include "player/media/SpeexDecompressor.h"

#include <algorithm>
#include <cstring>

namespace player {

SpeexDecompressor::SpeexDecompressor() {
    speex_bits_init(&bits_);
    state_ = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    if (state_) {
        int enhance = 1;
        speex_decoder_ctl(state_, SPEEX_SET_ENH, &enhance);
    }
}

SpeexDecompressor::~SpeexDecompressor() {
    speex_bits_destroy(&bits_);
    if (state_) speex_decoder_destroy(state_);
}

int SpeexDecompressor::decode(void* out, int frames, int) {
    if (!state_ || frames <= 0) return 0;
    if (desc_ && desc_->data && desc_->dataLength > 0)
        speex_bits_read_from(&bits_, reinterpret_cast<const char*>(desc_->data), desc_->dataLength);
    auto* dst = static_cast<int16_t*>(out);
    int delivered = 0;
    while (delivered < frames) {
        if (readPosition_ >= kBlockSamples) {
            if (speex_bits_remaining(&bits_) < kMinFrameBits) break;
            std::memset(block_, 0, sizeof block_);
            if (speex_decode_int(state_, &bits_, block_) < 0) break;
            readPosition_ = 0;
        }
        int n = std::min(kBlockSamples - readPosition_, frames - delivered);
        if (dst) std::memcpy(dst + delivered, block_ + readPosition_, n * sizeof(int16_t));
        readPosition_ += n;
        delivered += n;
    }
    if (speex_bits_remaining(&bits_) > 10000) speex_bits_reset(&bits_);
    return delivered;
}

int SpeexDecompressor::conceal(int16_t* out, int frames) {
    if (!state_ || !out || frames <= 0) return 0;
    speex_decode_int(state_, nullptr, block_);
    int n = std::min(frames, kBlockSamples);
    std::memcpy(out, block_, n * sizeof(int16_t));
    return n;
}

int SpeexDecompressor::activity() {
    int value = 100;
    if (state_) speex_decoder_ctl(state_, SPEEX_GET_ACTIVITY, &value);
    return value;
}

} // namespace player
