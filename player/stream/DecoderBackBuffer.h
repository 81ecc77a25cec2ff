// The units already handed to the decoder, from the last key frames on, so
// that a decoder rebuilt in mid-stream (or one asking to be fed again) can
// start over at a key frame. Whole groups of pictures are dropped at a
// time, so the held video always starts with a key frame; at most 3 MiB
// are kept (4 MiB for audio). Each held unit carries one reference.
//
// The feeder fills it under the stream's decode lock; its byte count is
// also read from the main thread for the player's memory figures without
// that lock, so the count alone is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/stream/MediaComponent.h"
#include "player/stream/PointerArray.h"

namespace player {

class DecoderBackBuffer {
public:
    static constexpr int32_t kSoftLimit = 0x300000;
    static constexpr int32_t kHardLimit = 0x400000;

    DecoderBackBuffer() = default;
    ~DecoderBackBuffer() { clear(); }
    DecoderBackBuffer(const DecoderBackBuffer&) = delete;
    DecoderBackBuffer& operator=(const DecoderBackBuffer&) = delete;

    void add(DecodeUnit* unit);
    // To the current stream time: audio before the one playing, groups
    // already passed and disposable frames already shown go.
    void trim(int32_t timeMs);
    // -1 when nothing is held.
    int32_t earliestTimeMs() const;
    // The saved configuration, then the video, then the audio, each with a
    // new reference; the back buffer keeps its own.
    void moveAllTo(PointerArray<DecodeUnit*>& pending) const;
    void clear();

    int32_t totalBytes() const { return totalBytes_.load(std::memory_order_relaxed); }
    uint32_t audioCount() const { return audio_.count(); }
    uint32_t videoCount() const { return video_.count(); }
    uint32_t keyFrameCount() const { return keyFrames_.count(); }
    const DecodeUnit* savedConfig() const { return savedConfig_; }
    const DecodeUnit* videoUnit(uint32_t i) const { return video_[i]; }

private:
    void dropDisposable(int32_t beforeMs);
    void dropFirstGroup();
    void clearVideo();
    void drop(DecodeUnit* unit);
    void addBytes(int32_t bytes) { totalBytes_.fetch_add(bytes, std::memory_order_relaxed); }

    PointerArray<DecodeUnit*> audio_;
    PointerArray<DecodeUnit*> video_;
    DecodeUnit* savedConfig_ = nullptr;
    PointerArray<int32_t> keyFrames_;
    std::atomic<int32_t> totalBytes_{0};
};

} // namespace player
