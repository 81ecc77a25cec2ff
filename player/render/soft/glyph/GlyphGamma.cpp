#include "player/render/soft/glyph/GlyphGamma.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {

struct CurveAnchor {
    double x, y;
};

// The fixed points of the contrast curves: 0 and 255 stay, each curve has
// its value at 128, and the first and last curves have their first eight
// values (the gentlest and the strongest lift of faint coverage). The
// curves between take their first eight values between those two in
// proportion to where their value at 128 lies between 82 and 162, so that
// the seven form one family, each lifting at least as much as the one
// before.
constexpr int32_t kCurveMid[7] = {82, 90, 120, 136, 145, 154, 162};
constexpr int32_t kFirstCurveStart[8] = {0, 1, 1, 2, 2, 3, 3, 4};
constexpr int32_t kLastCurveStart[8] = {0, 7, 11, 14, 17, 19, 22, 24};

// The one formula behind every curve: the monotone piecewise-cubic Hermite
// interpolant (tangents by the harmonic rule of Fritsch and Butland, which
// keeps each piece monotonic) through the curve's anchors, rounded half up.
// Rounding keeps it monotonic and the integer anchors exact.
void buildContrastCurve(const CurveAnchor* p, int32_t n, uint8_t* out) {
    double slope[16];
    double delta[16];
    for (int32_t k = 0; k + 1 < n; ++k) delta[k] = (p[k + 1].y - p[k].y) / (p[k + 1].x - p[k].x);
    for (int32_t k = 1; k + 1 < n; ++k) {
        const double h0 = p[k].x - p[k - 1].x, h1 = p[k + 1].x - p[k].x;
        const double d0 = delta[k - 1], d1 = delta[k];
        slope[k] = d0 * d1 <= 0 ? 0.0 : 3 * (h0 + h1) / ((2 * h1 + h0) / d0 + (h1 + 2 * h0) / d1);
    }
    auto endSlope = [](double h0, double h1, double d0, double d1) {
        double m = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
        if (m * d0 <= 0) return 0.0;
        if (d0 * d1 <= 0 && std::fabs(m) > std::fabs(3 * d0)) return 3 * d0;
        return m;
    };
    slope[0] = endSlope(p[1].x - p[0].x, p[2].x - p[1].x, delta[0], delta[1]);
    slope[n - 1] = endSlope(p[n - 1].x - p[n - 2].x, p[n - 2].x - p[n - 3].x, delta[n - 2], delta[n - 3]);
    int32_t k = 0;
    for (int32_t i = 0; i < 256; ++i) {
        while (k + 2 < n && i > p[k + 1].x) ++k;
        const double h = p[k + 1].x - p[k].x;
        const double t = (i - p[k].x) / h;
        const double t2 = t * t, t3 = t2 * t;
        const double v = (2 * t3 - 3 * t2 + 1) * p[k].y + (t3 - 2 * t2 + t) * h * slope[k] +
                         (-2 * t3 + 3 * t2) * p[k + 1].y + (t3 - t2) * h * slope[k + 1];
        out[i] = uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
    }
}

GlyphGammaTables makeTables() {
    GlyphGammaTables t{};
    for (int32_t i = 0; i < 256; ++i) {
        t.decode[i] = uint8_t(std::floor(255.0 * std::pow(i / 255.0, 1.8) + 0.5));
        t.encode[i] = uint8_t(std::floor(255.0 * std::pow(i / 255.0, 1.0 / 1.8) + 0.5));
    }
    buildContrastFamily(kCurveMid, t.curves);
    return t;
}

} // namespace

void buildContrastFamily(const int32_t mids[7], uint8_t out[7][256]) {
    for (int32_t c = 0; c < 7; ++c) {
        CurveAnchor anchors[11];
        int32_t n = 0;
        const double share = double(mids[c] - mids[0]) / double(mids[6] - mids[0]);
        for (int32_t i = 0; i < 8; ++i) {
            const double y = kFirstCurveStart[i] + share * (kLastCurveStart[i] - kFirstCurveStart[i]);
            anchors[n++] = {double(i), std::floor(y + 0.5)};
        }
        anchors[n++] = {128, double(mids[c])};
        anchors[n++] = {255, 255};
        buildContrastCurve(anchors, n, out[c]);
    }
}

const GlyphGammaTables& glyphGammaTables() {
    static const GlyphGammaTables tables = makeTables();
    return tables;
}

} // namespace player
