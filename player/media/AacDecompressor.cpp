#include "player/media/AacDecompressor.h"

#include <algorithm>
#include <cstring>

namespace player {

void AacDecompressor::setup(SoundDesc* desc, int reset, int parameter) {
    AudioDecompressor::setup(desc, reset, parameter);
    pcm_.clear();
    offset_ = 0;
    if (!desc || !desc->data || desc->dataLength < 2) return;
    if (desc->data[0] == 0) {
        converter_ = hostaudiotoolbox::AacConverter::create(desc->data + 1, desc->dataLength - 1);
        return;
    }
    if (!converter_) return;
    // One frame gives at most 2,048 frames at the output rate (a 1,024
    // frame at rates down to half of it); the room allows for more.
    pcm_.resize(size_t(8192) * 2);
    const int32_t n = converter_->convert(desc->data + 1, desc->dataLength - 1, pcm_.data(), 8192);
    pcm_.resize(size_t(std::max(0, n)) * 2);
    // The frame's length is known once converted (as MP3's from its
    // header): a player that sizes its blocks by it reads it here.
    desc->sampleCount = std::max(0, n);
}

int AacDecompressor::decode(void* out, int frames, int) {
    const int n = std::min(frames, availableFrames());
    if (n <= 0) return 0;
    if (out) std::memcpy(out, pcm_.data() + offset_, size_t(n) * 4);
    offset_ += size_t(n) * 2;
    return n;
}

} // namespace player
