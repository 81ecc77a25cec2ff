#include "player/stream/DecoderBackBuffer.h"

namespace player {

namespace {

bool isAudioKind(const DecodeUnit* unit) {
    return unit->kind == DecodeUnit::kAudio || unit->kind == DecodeUnit::kAudioGap;
}

} // namespace

void DecoderBackBuffer::drop(DecodeUnit* unit) {
    addBytes(-unit->size);
    unit->release();
}

void DecoderBackBuffer::add(DecodeUnit* unit) {
    if (!unit) return;
    const bool keyFrame = unit->kind == DecodeUnit::kVideo && unit->frameClass == DecodeUnit::kKeyFrame;
    if (totalBytes() > kSoftLimit) {
        dropDisposable(0x7FFFFFFF);
        if (totalBytes() > kSoftLimit) {
            if (keyFrames_.count() >= 2) {
                dropFirstGroup();
            } else if (keyFrame) {
                if (video_.count())
                    clearVideo();
                else
                    clear();
            } else if (unit->kind == DecodeUnit::kVideo || totalBytes() > kHardLimit) {
                return;
            }
        }
    }
    unit->addRef();
    if (isAudioKind(unit)) {
        audio_.append(unit);
    } else {
        if (keyFrame) keyFrames_.append(int32_t(video_.count()));
        video_.append(unit);
    }
    addBytes(unit->size);
}

void DecoderBackBuffer::trim(int32_t timeMs) {
    // The newest audio unit at or before the time is the one playing.
    int32_t playing = -1;
    for (uint32_t i = 0; i < audio_.count(); ++i)
        if (audio_[i]->timeMs <= timeMs) playing = int32_t(i);
    for (int32_t i = 0; i < playing; ++i) drop(audio_.remove(0));
    if (keyFrames_.count() >= 2 && timeMs >= video_[uint32_t(keyFrames_[1])]->timeMs) dropFirstGroup();
    dropDisposable(timeMs);
}

void DecoderBackBuffer::dropDisposable(int32_t beforeMs) {
    for (int32_t i = int32_t(video_.count()) - 1; i >= 0; --i) {
        DecodeUnit* unit = video_[uint32_t(i)];
        if (unit->frameClass != DecodeUnit::kDisposable || unit->presentationTime() >= beforeMs) continue;
        drop(video_.remove(uint32_t(i)));
        for (uint32_t k = 0; k < keyFrames_.count(); ++k)
            if (keyFrames_[k] > i) --keyFrames_[k];
    }
}

void DecoderBackBuffer::dropFirstGroup() {
    if (keyFrames_.count() < 2) return;
    const int32_t end = keyFrames_[1];
    for (int32_t i = 0; i < end; ++i) {
        DecodeUnit* unit = video_.remove(0);
        if (unit->frameClass == DecodeUnit::kNeedsNoKey) {
            // The codec configuration outlives the pictures it came with.
            if (savedConfig_) drop(savedConfig_);
            savedConfig_ = unit;
        } else {
            drop(unit);
        }
    }
    keyFrames_.remove(0);
    for (uint32_t k = 0; k < keyFrames_.count(); ++k) keyFrames_[k] -= end;
}

void DecoderBackBuffer::clearVideo() {
    while (video_.count()) drop(video_.removeLast());
    if (savedConfig_) drop(savedConfig_);
    savedConfig_ = nullptr;
    keyFrames_.setCount(0);
}

void DecoderBackBuffer::clear() {
    clearVideo();
    while (audio_.count()) drop(audio_.removeLast());
    totalBytes_.store(0, std::memory_order_relaxed);
}

int32_t DecoderBackBuffer::earliestTimeMs() const {
    if (totalBytes() == 0) return -1;
    if (audio_.count()) return audio_[0]->timeMs;
    if (video_.count()) return video_[0]->timeMs;
    return -1;
}

void DecoderBackBuffer::moveAllTo(PointerArray<DecodeUnit*>& pending) const {
    if (savedConfig_) {
        savedConfig_->addRef();
        pending.append(savedConfig_);
    }
    for (uint32_t i = 0; i < video_.count(); ++i) {
        video_[i]->addRef();
        pending.append(video_[i]);
    }
    for (uint32_t i = 0; i < audio_.count(); ++i) {
        audio_[i]->addRef();
        pending.append(audio_[i]);
    }
}

} // namespace player
