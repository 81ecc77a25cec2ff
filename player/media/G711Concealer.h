// Packet-loss concealment for G.711 voice: waveform substitution by
// pitch-period repetition with overlap-add and attenuation. Good frames pass
// through a history and come back 30 samples late; an erased frame is
// synthesised from the last pitch period of the history, fading to silence
// over consecutive erasures.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

class G711Concealer {
public:
    static constexpr int kHistoryLength = 990;
    static constexpr int kMaxOverlap = 30;
    static constexpr int kDecimation = 2;
    static constexpr int kCorrelationLength = 640;
    static constexpr int kCorrelationBufferLength = 700;
    static constexpr int kMaxPitch = 60;
    static constexpr int kPitchRange = 40;
    static constexpr double kMinPower = 250.0;
    static constexpr int kEndOverlapIncrement = 16;
    static constexpr double kAttenuation = 0.2;
    static constexpr int kMaxErased = 6;

    G711Concealer() { init(0); }

    // Clears the concealer for frames of the given size.
    void init(int frameSize);
    int frameSize() const { return frameSize_; }
    // A good frame of frameSize samples: goes into the history and is
    // replaced by the frame 30 samples earlier.
    void addToHistory(int16_t* frame);
    // Synthesises one erased frame of frameSize samples into out (delayed the
    // same way).
    void conceal(int16_t* out);

private:
    void readSynthetic(int16_t* out, int count);
    void attenuate(int16_t* out) const;
    void saveSpeech(int16_t* frame);
    int findPitch() const;
    int16_t* pitchEnd() { return pitchBuffer_.data() + historyLength_; }

    int erased_ = 0;
    int overlap_ = 0;
    int offset_ = 0;
    int pitch_ = 0;
    int pitchLength_ = 0;
    int16_t* pitchStart_ = nullptr;
    std::vector<int16_t> pitchBuffer_;
    int16_t lastQuarter_[kMaxOverlap] = {};
    std::vector<int16_t> history_;
    int frameSize_ = 0;
    int historyLength_ = kHistoryLength;
    double attenuationPerSample_ = 0;
};

} // namespace player
