#include "api/media/PcmImport.h"

namespace player {

int pcmPhaseCount(double sampleRate) {
    const long r = std::lrint(sampleRate);
    if (r == 11025 || r == 22050 || r == 88200) return 4;
    // A rate that only rounds to 44.1 kHz gets no table either.
    if (r == 44100) return 0;
    return 64;
}

std::vector<float> buildPcmFilterTable(double sampleRate, int phases) {
    std::vector<float> table;
    if (phases <= 0) return table;
    table.resize(size_t(phases + 1) * kPcmTaps);
    const double u = std::fmin(1.0, kPcmOutputRate / sampleRate);
    for (int p = 0; p < phases; ++p) {
        const double s = double(p) / phases;
        float* taps = table.data() + p * kPcmTaps;
        double sum = 0;
        for (int i = 0; i < kPcmTaps; ++i) {
            const double d = (i - 15) - s;
            const double x = u * d * 3.14159265;
            const double sinc = std::fabs(x) < 1.8e-8 ? 1.0 : std::sin(x) / x;
            const double q = d * 0.0625;
            const double a = 8 * std::sqrt(std::fmax(0.0, 1 - q * q));
            // The zeroth-order Bessel function of a, summed until the terms
            // no longer count.
            double window = 1;
            double term = 1;
            for (int k = 1;; ++k) {
                term = term * a / k;
                window += term * term;
                if (term * term <= window * 1e-21) break;
            }
            taps[i] = float(sinc * window);
            sum += taps[i];
        }
        const float scale = float(1.0 / sum);
        for (int i = 0; i < kPcmTaps; ++i) taps[i] *= scale;
    }
    std::copy(table.begin(), table.begin() + kPcmTaps, table.end() - kPcmTaps);
    return table;
}

} // namespace player
