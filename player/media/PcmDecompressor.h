// Uncompressed sound (codecs 0x00 and 0x30): the data is copied as stored,
// little-endian, in the format word's sample size and channel count.
#pragma once

#include "player/media/AudioDecompressor.h"

namespace player {

class PcmDecompressor : public AudioDecompressor {
public:
    int decode(void* out, int frames, int flags) override;
    void reset(SoundDesc* desc, int resetFlag) override;

private:
    int bytesPerFrame_ = 1;
    int position_ = 0;
    int limit_ = 0;
};

} // namespace player
