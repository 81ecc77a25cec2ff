// The content format's adaptive differential PCM (codec 0x10): 2 to 5 bits
// per code over IMA ADPCM step sizes, in packets of 4,096 frames that each
// restart from an uncompressed sample. Delivers 16-bit samples, mono or
// interleaved stereo. Every read is checked against the end of the data.
#pragma once

#include "player/media/AudioDecompressor.h"

namespace player {

class AdpcmDecompressor : public AudioDecompressor {
public:
    static constexpr int kPacketFrames = 4096;

    int decode(void* out, int frames, int flags) override;
    void reset(SoundDesc* desc, int resetFlag) override;

private:
    void refill();
    // The top n bits (n <= 16), or 0 without consuming when fewer are left.
    int readBits(int n);
    int readSigned(int n);
    void skipBits(int64_t n);
    int64_t bitsLeft() const { return bitCount_ + static_cast<int64_t>(end_ - data_) * 8; }
    bool ensureCodeSize();
    void followData();
    // Decodes up to n frames (into out when given); returns the frames decoded
    // before the data ran out.
    int decodeFrames(int16_t* out, int n);

    bool stereo_ = false;
    int bytesPerSample_ = 1;
    int codeSize_ = 0;
    int prediction_[2] = {0, 0};
    int index_[2] = {0, 0};
    int counter_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    const uint8_t* end_ = nullptr;
    // The description's data when data_ and end_ were taken: a block that
    // moved or grew since is followed before reading.
    const uint8_t* base_ = nullptr;
};

} // namespace player
