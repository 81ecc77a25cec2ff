// The decoder of Nellymoser voice (codecs 0x40, 0x50, 0x60): 64-byte packets
// of 256 16-bit mono samples, decoded by the codec kit.
#pragma once

#include "player/media/AudioDecompressor.h"

#include "host/codeckits/NellymoserKit.h"

namespace player {

class NellymoserDecompressor : public AudioDecompressor {
public:
    static constexpr int kBlockSamples = hostcodeckits::kNellymoserBlockSamples;
    static constexpr int kPacketBytes = hostcodeckits::kNellymoserPacketBytes;

    NellymoserDecompressor();
    ~NellymoserDecompressor() override;

    int decode(void* out, int frames, int flags) override;
    void reset(SoundDesc* desc, int resetFlag) override;

    // Packets handed to the kit so far.
    int packetsDecoded() const { return packetsDecoded_; }

private:
    hostcodeckits::NellymoserDecoderState* kit_ = nullptr;
    int16_t block_[kBlockSamples] = {};
    int readPosition_ = kBlockSamples;
    int packetOffset_ = 0;
    int packetsDecoded_ = 0;
};

} // namespace player
