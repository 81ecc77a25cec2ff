// AAC through the platform's audio converter: the stream's configuration
// record (a description whose data starts with packet type 0) sets the
// converter up; each raw frame (packet type 1) is converted when it is set
// up (the description's sample count becomes its frames), and decode hands
// its 44.1 kHz stereo 16-bit frames out.
#pragma once

#include <memory>
#include <vector>

#include "host/audiotoolbox/AacConverter.h"
#include "player/media/AudioDecompressor.h"

namespace player {

class AacDecompressor : public AudioDecompressor {
public:
    void setup(SoundDesc* desc, int reset, int parameter) override;
    int decode(void* out, int frames, int flags) override;
    int availableFrames() override { return int((pcm_.size() - offset_) / 2); }
    bool configured() const { return converter_ != nullptr; }

private:
    std::unique_ptr<hostaudiotoolbox::AacConverter> converter_;
    std::vector<int16_t> pcm_;
    size_t offset_ = 0;
};

} // namespace player
