#include "player/media/TimeScaleFilter.h"

#include <algorithm>
#include <cstring>

#include "player/media/SoundDesc.h"

namespace player {

namespace {

double factorFor(int speed) {
    return speed >= 2 ? double(speed) / double(speed - 1) : 1.0;
}

int16_t clip(int v) {
    return int16_t(std::clamp(v, -32767, 32767));
}

} // namespace

int TimeScaleFilter::streamRate(int format) {
    switch (soundformat::codec(format)) {
    case soundformat::kNellymoser16k:
    case soundformat::kSpeex:
        return 16000;
    case soundformat::kNellymoser8k:
    case soundformat::kG711ALaw:
    case soundformat::kG711MuLaw:
        return 8000;
    default:
        return soundformat::rate(format);
    }
}

int TimeScaleFilter::pendingInput(int16_t* dest, int room) const {
    return mid_ ? mid_->pendingInput(dest, room) : 0;
}

int TimeScaleFilter::process(int16_t* buffer, int frames, int speed, int capacityBytes,
                             const SoundDesc* desc) {
    if (speed == 0 && !mid_) return frames;
    if (!desc || frames < 0) return 0;
    int rate = streamRate(desc->format);
    int channels = soundformat::channels(desc->format);
    if (speed == 0 && rate == rate_ && channels == channels_ && frames <= kMaxFrames && mid_ &&
        mid_->heldSamples() + frames <= capacityBytes / (2 * channels)) {
        // Back at normal speed: what the scalers hold comes out before the
        // frames, and the frames after pass unchanged. (Without the room
        // for it, the scalers go on at factor 1 and keep it until it fits.)
        const int held = mid_->heldSamples();
        std::memmove(buffer + size_t(held) * channels, buffer, size_t(frames) * channels * 2);
        if (drain(buffer, held) == held) return held + frames;
        std::memmove(buffer, buffer + size_t(held) * channels, size_t(frames) * channels * 2);
    }
    double factor = factorFor(speed);
    if (!mid_ || rate != rate_ || channels != channels_) {
        mid_ = std::make_unique<TimeScaler>(factor, rate);
        side_ = channels == 2 ? std::make_unique<TimeScaler>(factor, rate) : nullptr;
        rate_ = rate;
        channels_ = channels;
        factor_ = factor;
    } else if (factor != factor_) {
        mid_->setFactor(factor);
        if (side_) side_->setFactor(factor);
        factor_ = factor;
    }
    if (frames > kMaxFrames) return 0;
    // Work copies: the output may run ahead of the input it is made from.
    size_t room = size_t(kMaxFrames) + TimeScaler::kMaxInputBlock;
    if (channels == 1) {
        midIn_.assign(buffer, buffer + frames);
        int capacity = capacityBytes / 2;
        int offset = -1;
        if (!mid_->process(midIn_.data(), frames, buffer, &capacity, false, &offset)) return 0;
        return capacity;
    }
    midIn_.resize(size_t(frames));
    sideIn_.resize(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        int l = buffer[2 * i], r = buffer[2 * i + 1];
        midIn_[size_t(i)] = int16_t((l + r) / 2);
        sideIn_[size_t(i)] = int16_t((l - r) / 2);
    }
    int capacity = capacityBytes / 4;
    // What the scalers would write: the larger of the caller's room and
    // one call's most.
    midOut_.resize(std::max(room, size_t(std::max(capacity, 0))));
    sideOut_.resize(midOut_.size());
    int midCount = capacity, offset = -1;
    if (!mid_->process(midIn_.data(), frames, midOut_.data(), &midCount, false, &offset)) return 0;
    int sideCount = capacity;
    if (!side_->process(sideIn_.data(), frames, sideOut_.data(), &sideCount, false, &offset)) return 0;
    int out = std::min(midCount, sideCount);
    for (int i = 0; i < out; ++i) {
        int m = midOut_[size_t(i)], s = sideOut_[size_t(i)];
        buffer[2 * i] = clip(m + s);
        buffer[2 * i + 1] = clip(m - s);
    }
    return out;
}

int TimeScaleFilter::drain(int16_t* buffer, int roomFrames) {
    if (!mid_) return 0;
    const int held = mid_->heldSamples();
    // The channels' scalers may hold tails of other lengths: then they go
    // on, their joins apart.
    if (held > roomFrames || (side_ && side_->heldSamples() != held)) return 0;
    if (!side_) {
        mid_->drain(buffer);
    } else {
        midOut_.resize(size_t(held));
        sideOut_.resize(size_t(held));
        mid_->drain(midOut_.data());
        side_->drain(sideOut_.data());
        for (int i = 0; i < held; ++i) {
            int m = midOut_[size_t(i)], s = sideOut_[size_t(i)];
            buffer[2 * i] = clip(m + s);
            buffer[2 * i + 1] = clip(m - s);
        }
    }
    mid_.reset();
    side_.reset();
    factor_ = 1.0;
    return held;
}

int FrameDropFilter::process(int16_t* buffer, int frames, int speed, int, const SoundDesc* desc) {
    if (speed == 0 || frames <= 0) return frames;
    int channels = desc ? soundformat::channels(desc->format) : 1;
    int kept = 0;
    for (int i = 0; i < frames; ++i) {
        if (i % speed == 0) continue;
        if (kept != i)
            std::memmove(buffer + size_t(kept) * channels, buffer + size_t(i) * channels,
                         size_t(channels) * 2);
        ++kept;
    }
    return kept;
}

} // namespace player
