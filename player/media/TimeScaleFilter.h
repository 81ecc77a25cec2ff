// The speed filters of stream audio, which play a stream faster by the
// factor s / (s - 1) of a speed s of 16, 32, 64 or 128 (below 2: unchanged).
// TimeScaleFilter keeps the pitch (a TimeScaler on the mid and, for stereo,
// the side channel); FrameDropFilter drops every s-th frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/media/TimeScaler.h"

namespace player {

struct SoundDesc;

class SpeedFilter {
public:
    virtual ~SpeedFilter() = default;
    // The first scaler's pending input: at most `room` samples copied when
    // dest is set; answers its count (0 without a scaler).
    virtual int pendingInput(int16_t* dest, int room) const = 0;
    // Processes `frames` 16-bit frames of `desc`'s format in place; the
    // buffer holds `capacityBytes`. Answers the frames in it afterwards.
    virtual int process(int16_t* buffer, int frames, int speed, int capacityBytes, const SoundDesc* desc) = 0;
    // Writes what the filter holds back (at most `roomFrames` frames: else
    // nothing) to buffer and holds nothing after; answers the frames.
    virtual int drain(int16_t* buffer, int roomFrames) {
        (void)buffer;
        (void)roomFrames;
        return 0;
    }
    // The frames drain would write now.
    virtual int heldFrames() const { return 0; }
};

class TimeScaleFilter : public SpeedFilter {
public:
    static constexpr int kMaxFrames = 4096;

    // The rate a stream of the format plays at (Nellymoser, Speex and G.711
    // by their codec, the others by the rate code).
    static int streamRate(int format);

    int pendingInput(int16_t* dest, int room) const override;
    // More than 4,096 frames: nothing is processed and 0 is answered; an
    // output that would not fit answers 0 and consumes nothing. At speed 0
    // what the scalers hold comes out before the frames (where the buffer
    // has room for it) and the scalers go: the frames after pass unchanged.
    int process(int16_t* buffer, int frames, int speed, int capacityBytes, const SoundDesc* desc) override;
    int drain(int16_t* buffer, int roomFrames) override;
    int heldFrames() const override { return mid_ ? mid_->heldSamples() : 0; }

    double factor() const { return factor_; }

private:
    std::unique_ptr<TimeScaler> mid_;
    std::unique_ptr<TimeScaler> side_;
    int rate_ = 0;
    int channels_ = 0;
    double factor_ = 1.0;
    std::vector<int16_t> midIn_, sideIn_, midOut_, sideOut_;
};

class FrameDropFilter : public SpeedFilter {
public:
    int pendingInput(int16_t*, int) const override { return 0; }
    int process(int16_t* buffer, int frames, int speed, int capacityBytes, const SoundDesc* desc) override;
};

} // namespace player
