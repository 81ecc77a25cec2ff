// Playing 16-bit audio faster without changing its pitch: every block of M
// input samples becomes a block of N output samples (N fixed by the rate,
// M = N x factor), consecutive blocks overlapped where they match best and
// cross-faded. One scaler per audio channel; pending input and the carried
// tail persist between calls, so consecutive calls form one stream.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

class TimeScaler {
public:
    static constexpr int kMaxInputBlock = 3000;
    static constexpr int kOutputBuffer = 6000;

    TimeScaler(double factor, int rate);

    // N for a sample rate.
    static int blockLengthFor(int rate);

    // Factors below 1 are taken as 1. The pending input is kept and plays
    // at the new factor.
    void setFactor(double factor);
    // Turns `count` samples into output. 1 when done (*capacity becomes the
    // samples written); 0 when *capacity was too small (it becomes the
    // samples needed and nothing is consumed). With flush the pending input
    // is played out too. *matchOffset: in, the offset for the block that
    // pending input completes (-1: search); out, the offset used for it (-1
    // when none), so that a second channel can follow the first.
    int process(const int16_t* input, int count, int16_t* output, int* capacity, bool flush,
                int* matchOffset);

    // Copies at most `room` samples of the pending input (when dest is set)
    // and answers how many there are.
    int pendingInput(int16_t* dest, int room) const;
    // The samples held: the carried tail of the last block, then the
    // pending input.
    int heldSamples() const { return carry_ + pendingCount_; }
    // Writes the held samples to out, in that order, and holds none after.
    void drain(int16_t* out);

    int inputBlock() const { return m_; }
    double factor() const { return factor_; }
    int rate() const { return rate_; }

private:
    // One block of M samples to N output samples; answers the offset used.
    int processBlock(const int16_t* block, int offset, int16_t* out);

    int rate_;
    int n_;
    int m_;
    int carry_ = 0;
    double factor_;
    std::vector<double> work_;
    std::vector<double> out_;
    std::vector<int16_t> pending_;
    int pendingCount_ = 0;
};

} // namespace player
