#include "player/media/NellymoserDecompressor.h"

#include <algorithm>
#include <cstring>

namespace player {

NellymoserDecompressor::NellymoserDecompressor() : kit_(hostcodeckits::nellymoserCreateDecoder()) {}

NellymoserDecompressor::~NellymoserDecompressor() {
    hostcodeckits::nellymoserDestroyDecoder(kit_);
}

void NellymoserDecompressor::reset(SoundDesc*, int) {
    // Samples left in the current block are still delivered first.
    packetOffset_ = 0;
}

int NellymoserDecompressor::decode(void* out, int frames, int) {
    if (frames < 1 || !desc_) return 0;
    auto* dst = static_cast<int16_t*>(out);
    int delivered = 0;
    while (delivered < frames) {
        if (readPosition_ >= kBlockSamples) {
            if (!desc_->data || packetOffset_ < 0 || packetOffset_ + kPacketBytes > desc_->dataLength) break;
            // A skip of more than a block passes packets over undecoded.
            if (dst || frames - delivered <= kBlockSamples) {
                std::memset(block_, 0, sizeof block_);
                hostcodeckits::NellymoserDecodeParams params{block_, kBlockSamples,
                                                             desc_->data + packetOffset_, kPacketBytes};
                // The kit's own result is not looked at: a failed packet is silence.
                hostcodeckits::nellymoserDecodePacket(kit_, params);
                ++packetsDecoded_;
            }
            packetOffset_ += kPacketBytes;
            readPosition_ = 0;
        }
        int n = std::min(kBlockSamples - readPosition_, frames - delivered);
        if (dst) std::memcpy(dst + delivered, block_ + readPosition_, n * sizeof(int16_t));
        readPosition_ += n;
        delivered += n;
    }
    // Frames delivered before the packets ran out still count.
    return delivered;
}

} // namespace player
