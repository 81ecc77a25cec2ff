// Raw samples at any rate up to 96 kHz turned into the 16-bit stereo
// 44.1 kHz frames a Sound plays: a 32-tap windowed-sinc resampler (a
// Kaiser window of beta 16) with a table of 4 or 64 filter phases, or, at
// exactly 44.1 kHz, a copy through the oldest slot of the same 32-frame
// history (the output then lags the input by 31 frames).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace player {

constexpr int kPcmTaps = 32;
constexpr double kPcmOutputRate = 44100;

// 0 for 44.1 kHz input (no table), 4 for 11,025, 22,050 and 88,200 Hz, 64
// for any other rate.
int pcmPhaseCount(double sampleRate);
// phases + 1 phases of 32 taps each (the last a copy of the first), each
// phase normalised to a sum of 1; empty for 0 phases.
std::vector<float> buildPcmFilterTable(double sampleRate, int phases);

// Output frames of `samples` input frames at the rate.
inline double pcmOutputFrames(uint64_t samples, double sampleRate) {
    return std::floor(double(samples) * kPcmOutputRate / sampleRate);
}

inline int16_t pcmSampleOf(float v) {
    const long r = std::lrint(v);
    return int16_t(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

// Fills count frames (left, right) of out from `samples` input frames that
// readFrame(float& left, float& right) delivers in order, already in the
// 16-bit range; frames past the end of the input are silent.
template <class ReadFrame>
void resamplePcm(ReadFrame&& readFrame, uint64_t samples, double sampleRate, const std::vector<float>& table,
                 int phases, int16_t* out, int64_t count) {
    // Each frame is stored twice, 32 apart, so that the 32 frames from the
    // oldest to the newest always lie in a row.
    float left[2 * kPcmTaps] = {};
    float right[2 * kPcmTaps] = {};
    // Counts input frames; the oldest frame sits at written % 32.
    uint64_t written = 0;
    const double phaseScale = phases / kPcmOutputRate;
    double phaseAcc = 0;
    uint64_t n = samples;
    int64_t m = count;
    while (n >= 1 && m >= 1) {
        while (phaseAcc >= 0 && n >= 1) {
            phaseAcc -= kPcmOutputRate;
            const int slot = int(written % kPcmTaps);
            readFrame(left[slot], right[slot]);
            left[slot + kPcmTaps] = left[slot];
            right[slot + kPcmTaps] = right[slot];
            ++written;
            --n;
        }
        if (phaseAcc >= 0) break;
        const int oldest = int(written % kPcmTaps);
        float l = 0;
        float r = 0;
        if (phases == 0) {
            l = left[oldest];
            r = right[oldest];
        } else {
            const float* taps =
                table.data() + std::lrint(phaseScale * (phaseAcc + kPcmOutputRate)) * kPcmTaps;
            const float* hl = left + oldest;
            const float* hr = right + oldest;
            // Four running sums per side: the same terms, in an order the
            // processor can overlap (the result may differ in the last bit
            // of a float, far below one 16-bit step).
            float pl[4] = {0, 0, 0, 0};
            float pr[4] = {0, 0, 0, 0};
            for (int j = 0; j < kPcmTaps; j += 4)
                for (int q = 0; q < 4; ++q) {
                    pl[q] += hl[j + q] * taps[j + q];
                    pr[q] += hr[j + q] * taps[j + q];
                }
            l = (pl[0] + pl[1]) + (pl[2] + pl[3]);
            r = (pr[0] + pr[1]) + (pr[2] + pr[3]);
        }
        out[0] = pcmSampleOf(l);
        out[1] = pcmSampleOf(r);
        out += 2;
        phaseAcc += sampleRate;
        --m;
    }
    for (; m >= 1; --m) {
        out[0] = out[1] = 0;
        out += 2;
    }
}

} // namespace player
