// The arithmetic of SoundMixer.computeSpectrum: 512 captured frames of the
// mixer's output turned into 256 values per side, either the samples
// themselves or the log magnitudes of a 2,048-point FFT, with the stretch
// factor's index mapping.
#pragma once

#include <cstdint>

namespace player {

constexpr int kSpectrumFrames = 512;
constexpr int kSpectrumValuesPerSide = 256;
constexpr int kSpectrumFftPoints = 2048;

// In place over 2 × 2048 interleaved (real, imaginary) floats: the bit
// reversal, then the butterflies of spans 2 ... 2048 with the twiddle
// factors advanced by the trigonometric recurrence in double precision.
void spectrumFft(float* data);

// The sample index output k (0 ... 255) reads for the stretch factor.
int spectrumIndex(int k, int32_t stretchFactor);

// left and right hold 512 samples each (-1 ... 1); out receives 256 values
// for the left side, then 256 for the right. scratch is the FFT's buffer of
// 2 × 2048 floats (unused without fftMode).
void computeSpectrumValues(const float* left, const float* right, bool fftMode, int32_t stretchFactor,
                           float* scratch, float* out);

} // namespace player
