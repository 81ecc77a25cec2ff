#include "player/media/PcmDecompressor.h"

#include <algorithm>
#include <cstring>

namespace player {

void PcmDecompressor::reset(SoundDesc* desc, int) {
    bytesPerFrame_ = desc ? soundformat::bytesPerFrame(desc->format) : 1;
    position_ = 0;
    limit_ = desc ? desc->sampleCount : 0;
}

int PcmDecompressor::decode(void* out, int frames, int) {
    int n = frames;
    if (limit_ != 0) n = std::min(n, limit_ - position_);
    if (n <= 0) return 0;
    if (out) {
        if (!desc_ || !desc_->data) return 0;
        int64_t wanted = static_cast<int64_t>(n) * bytesPerFrame_;
        int64_t left =
            static_cast<int64_t>(desc_->dataLength) - static_cast<int64_t>(position_) * bytesPerFrame_;
        int64_t copied = std::clamp<int64_t>(left, 0, wanted);
        auto* dst = static_cast<uint8_t*>(out);
        if (copied > 0)
            std::memcpy(dst, desc_->data + static_cast<int64_t>(position_) * bytesPerFrame_, copied);
        // Past the end of the data the frames are silence, never what the
        // caller's buffer held before.
        std::memset(dst + copied, soundformat::is16Bit(desc_->format) ? 0 : 128, wanted - copied);
    }
    position_ += n;
    return n;
}

} // namespace player
