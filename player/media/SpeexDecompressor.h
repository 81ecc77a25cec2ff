// The decoder of Speex voice (codec 0xB0): one packet per description,
// decoded by libspeex in its wideband mode with perceptual enhancement into
// 16 kHz mono frames of 320 samples.
#pragma once

#include "player/media/AudioDecompressor.h"

#include <speex/speex.h>
#include <speex/speex_bits.h>

namespace player {

class SpeexDecompressor : public AudioDecompressor {
public:
    static constexpr int kBlockSamples = 320;
    // A frame needs at least this many bits; fewer left end the packet.
    static constexpr int kMinFrameBits = 20;

    SpeexDecompressor();
    ~SpeexDecompressor() override;

    int decode(void* out, int frames, int flags) override;
    int conceal(int16_t* out, int frames) override;
    int activity() override;

private:
    SpeexBits bits_;
    void* state_ = nullptr;
    int16_t block_[kBlockSamples] = {};
    int readPosition_ = kBlockSamples;
};

} // namespace player
