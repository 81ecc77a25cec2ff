// The decoder of MP3 sounds (codec 0x20): binds a frame decoder to a
// description, keeps a buffer of decoded samples, converts their rate and
// channel count to the description's, removes the encoder delay, and skips
// quickly by reading frame headers.
#pragma once

#include "player/media/AudioDecompressor.h"
#include "player/media/Mp3FrameDecoder.h"

#include <memory>

namespace player {

class Mp3Decompressor : public AudioDecompressor {
public:
    static constexpr int kBufferBytes = 10240;
    static constexpr int kHistoryFrames = 32;
    // The sample-and-hold converter emits the frame this many before the newest.
    static constexpr int kHoldDelay = 31;
    // Skipping by headers stops this many source samples before the target,
    // so that the frames before it refill libmad's bit reservoir.
    static constexpr int kSkipWarmup = 4608;

    Mp3Decompressor();
    ~Mp3Decompressor() override;

    // With `compute` (the parameter) the description's sample count is
    // computed from its frame headers.
    void setup(SoundDesc* desc, int reset, int compute) override;
    void restart(SoundDesc* desc) override;
    int decode(void* out, int frames, int flags) override;
    int status() override { return status_; }
    bool usesBuffer(const uint8_t* start, int length) override;

    double sourceRate() const { return sourceRate_; }

private:
    int decodeFrames(uint8_t* out, int frames);
    // Converts buffered source frames into up to `room` output bytes (counted
    // only when out is null); returns the bytes emitted.
    int convertBuffer(uint8_t* out, int room);
    // Passes whole frames by their headers toward a skip of `frames` output
    // frames; returns the output frames passed.
    int skipByHeaders(int frames);
    int outputRate() const;
    int outputChannels() const;

    struct HistoryFrame {
        float left;
        float right;
    };

    double phase_ = 0;
    unsigned historyCount_ = 0;
    HistoryFrame history_[kHistoryFrames] = {};
    std::unique_ptr<Mp3FrameDecoder> decoder_;
    int inputOffset_ = 0;
    int buffered_ = 0;
    int pendingSkip_ = 0;
    double sourceRate_ = 44100;
    int sourceChannels_ = 2;
    int dataLength_ = 0;
    int status_ = 0;
    const uint8_t* dataPointer_ = nullptr;
    // The zero bytes libmad needs behind the last frame have been fed.
    bool guardFed_ = false;
    alignas(int16_t) uint8_t buffer_[kBufferBytes];
};

} // namespace player
