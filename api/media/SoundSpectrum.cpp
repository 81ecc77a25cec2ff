#include "api/media/SoundSpectrum.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace player {

void spectrumFft(float* data) {
    const int n = 2 * kSpectrumFftPoints;
    // The arithmetic below counts from 1, as the routine is usually written.
    float* d = data - 1;
    int j = 1;
    for (int i = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(d[j], d[i]);
            std::swap(d[j + 1], d[i + 1]);
        }
        int m = n >> 1;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    for (int mmax = 2; n > mmax;) {
        const int istep = mmax << 1;
        const double theta = 6.28318530717959 / mmax;
        double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int m = 1; m < mmax; m += 2) {
            for (int i = m; i <= n; i += istep) {
                const int k = i + mmax;
                const double tempr = wr * d[k] - wi * d[k + 1];
                const double tempi = wr * d[k + 1] + wi * d[k];
                d[k] = float(d[i] - tempr);
                d[k + 1] = float(d[i + 1] - tempi);
                d[i] = float(d[i] + tempr);
                d[i + 1] = float(d[i + 1] + tempi);
            }
            wtemp = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
        mmax = istep;
    }
}

int spectrumIndex(int k, int32_t stretchFactor) {
    if (stretchFactor == 0) return 2 * k;
    if (stretchFactor <= 2) return k;
    return k / (stretchFactor - 1);
}

void computeSpectrumValues(const float* left, const float* right, bool fftMode, int32_t stretchFactor,
                           float* scratch, float* out) {
    for (int side = 0; side < 2; ++side) {
        const float* x = side == 0 ? left : right;
        float* o = out + side * kSpectrumValuesPerSide;
        if (!fftMode) {
            for (int k = 0; k < kSpectrumValuesPerSide; ++k) o[k] = x[spectrumIndex(k, stretchFactor)];
            continue;
        }
        std::memset(scratch, 0, sizeof(float) * 2 * kSpectrumFftPoints);
        for (int i = 0; i < kSpectrumFrames; ++i) scratch[2 * i] = x[i];
        spectrumFft(scratch);
        for (int k = 0; k < kSpectrumValuesPerSide; ++k) {
            const float r = scratch[2 * spectrumIndex(k, stretchFactor)];
            const double v = r != 0 ? std::log(std::fabs(double(r))) : 0.0;
            o[k] = v > 0 ? float(0.25 * v) : 0.0f;
        }
    }
}

} // namespace player
