#include "player/render/soft/filters/ColorMatrixFilterCore.h"

#include <cmath>
#include <cstring>

#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/filters/FilterPixels.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

namespace {

constexpr int32_t kFixedSumLimit = 32000;

// A double to a byte, rounded to nearest (ties to even); NaN gives 0.
inline uint32_t matrixByte(double v) {
    if (!(v > -1.0)) return 0;
    if (v > 255.0) return 255;
    return filterClampByte(std::lrint(v));
}

} // namespace

ColorMatrixFilterCore::ColorMatrixFilterCore() : BitmapFilterCore(kFilterColorMatrix) {
    m[0] = m[6] = m[12] = m[18] = 1;
}

ColorMatrixFilterCore::~ColorMatrixFilterCore() {
    std::memset(m, 0, sizeof m);
    std::memset(fixed, 0, sizeof fixed);
    fixedValid = alphaOnly = 0;
}

void ColorMatrixFilterCore::prepare() {
    fixedValid = 0;
    alphaOnly = 0;
    bool identityColour = m[0] == 1 && m[6] == 1 && m[12] == 1;
    for (int32_t k = 0; k < 15 && identityColour; ++k)
        if (k != 0 && k != 6 && k != 12 && m[k] != 0) identityColour = false;
    if (identityColour && m[15] == 0 && m[16] == 0 && m[17] == 0 && m[19] == 0 && m[18] >= 0 && m[18] <= 1) {
        alphaOnly = 1;
        return;
    }
    for (float v : m)
        if (!std::isfinite(v)) return;
    for (int32_t r = 0; r < 4; ++r) {
        double positive = 0, negative = 0;
        for (int32_t c = 0; c < 4; ++c) {
            const double v = 2048.0 * double(m[5 * r + c]);
            if (v > 0) positive += v;
            if (v < 0) negative += v;
        }
        const double offset = 4.0 * double(m[5 * r + 4]);
        if (offset > 0) positive += offset;
        if (offset < 0) negative += offset;
        if (!(positive <= kFixedSumLimit) || !(negative >= -kFixedSumLimit)) return;
    }
    for (int32_t k = 0; k < 20; ++k) fixed[k] = int32_t(std::rint(double(m[k]) * 2048.0));
    fixedValid = 1;
}

void ColorMatrixFilterCore::generateRect(const SRECT&, const SRECT& in, SRECT& out, int32_t,
                                         const FilterScale&) const {
    out = in;
}

int32_t ColorMatrixFilterCore::apply(BitmapSurface* source, const SRECT& sourceRect,
                                     BitmapSurface* destination, const SRECT& destRect,
                                     const SRECT& boundsRect, const FilterScale& scale) {
    if (!source || !destination) return 0;
    SurfaceLock inputLock(*source, &sourceRect, 0);
    if (!inputLock) return 0;
    SurfaceLock outputLock(*destination, &destRect, 1);
    if (!outputLock) return 0;
    runFilterBands(*this, source, sourceRect, destination, destRect, boundsRect, scale, nullptr, SRECT{},
                   false, FilterBands{filterHostOf(*destination), forcedBands});
    return 1;
}

int32_t ColorMatrixFilterCore::applyRows(BitmapSurface* source, const SRECT& sourceRect,
                                         BitmapSurface* destination, const SRECT& destRect, const SRECT&,
                                         const FilterScale&, BitmapSurface*, const SRECT&) {
    if (!source || !destination) return 0;
    SRECT S = sourceRect, D = destRect;
    if (!clipCopyRects(source->width(), source->height(), *destination, S, D)) return 1;
    const int32_t sf = source->format(), df = destination->format();
    if ((sf != 1 && sf != 2) || (df != 1 && df != 2)) return 0;
    FilterRows in, out;
    if (!in.attach(*source) || !out.attach(*destination)) return 0;
    const bool transparentIn = sf == 2, transparentOut = df == 2;
    uint32_t Z = 0xFF000000u | matrixByte(m[4]) << 16 | matrixByte(m[9]) << 8 | matrixByte(m[14]);
    if (transparentOut) Z = scalePixelByAlpha(Z, matrixByte(m[19]));
    const int32_t cols = S.xmax - S.xmin, rows = S.ymax - S.ymin;
    if (alphaOnly) {
        const uint32_t v = uint32_t(std::trunc(double(m[18]) * 256.0));
        for (int32_t i = 0; i < rows; ++i) {
            const uint32_t* src = in.row(S.ymin + i) + S.xmin;
            uint32_t* dst = out.row(D.ymin + i) + D.xmin;
            for (int32_t j = 0; j < cols; ++j) {
                const uint32_t p = src[j];
                // Two channel pairs a multiply.
                const uint32_t rb = ((p & 0x00FF00FFu) * v >> 8) & 0x00FF00FFu;
                const uint32_t ag = (((p >> 8) & 0x00FF00FFu) * v) & 0xFF00FF00u;
                dst[j] = rb | ag;
            }
        }
        return 1;
    }
    const int32_t* f = fixed;
    for (int32_t i = 0; i < rows; ++i) {
        const uint32_t* src = in.row(S.ymin + i) + S.xmin;
        uint32_t* dst = out.row(D.ymin + i) + D.xmin;
        for (int32_t j = 0; j < cols; ++j) {
            uint32_t p = src[j];
            if (transparentIn) p = unpremultiplyPixel(p);
            if (p == 0) {
                dst[j] = Z;
                continue;
            }
            const int32_t A = int32_t(p >> 24), R = int32_t((p >> 16) & 0xFF), G = int32_t((p >> 8) & 0xFF),
                          B = int32_t(p & 0xFF);
            uint32_t r, g, b, a;
            if (fixedValid) {
                r = filterClampByte((R * f[0] + G * f[1] + B * f[2] + A * f[3] + f[4]) >> 11);
                g = filterClampByte((R * f[5] + G * f[6] + B * f[7] + A * f[8] + f[9]) >> 11);
                b = filterClampByte((R * f[10] + G * f[11] + B * f[12] + A * f[13] + f[14]) >> 11);
                a = filterClampByte((R * f[15] + G * f[16] + B * f[17] + A * f[18] + f[19]) >> 11);
            } else {
                auto mix = [&](const float* row) {
                    return matrixByte(double(row[0]) * R + double(row[1]) * G + double(row[2]) * B +
                                      double(row[3]) * A + double(row[4]));
                };
                r = mix(m);
                g = mix(m + 5);
                b = mix(m + 10);
                a = mix(m + 15);
            }
            uint32_t pixel = 0xFF000000u | r << 16 | g << 8 | b;
            if (transparentOut && a < 255) pixel = scalePixelByAlpha(pixel, a);
            dst[j] = pixel;
        }
    }
    return 1;
}

BitmapFilterCore* ColorMatrixFilterCore::clone() const {
    auto* copy = new ColorMatrixFilterCore();
    copy->copySettingsFrom(*this);
    return copy;
}

void ColorMatrixFilterCore::copySettingsFrom(const BitmapFilterCore& from) {
    if (from.filterType() != kFilterColorMatrix) return;
    const auto& f = static_cast<const ColorMatrixFilterCore&>(from);
    std::memcpy(m, f.m, sizeof m);
    fixedValid = f.fixedValid;
    alphaOnly = f.alphaOnly;
    std::memcpy(fixed, f.fixed, sizeof fixed);
}

bool ColorMatrixFilterCore::equals(const BitmapFilterCore& other) const {
    if (other.filterType() != kFilterColorMatrix) return false;
    const auto& o = static_cast<const ColorMatrixFilterCore&>(other);
    for (int32_t k = 0; k < 20; ++k)
        if (m[k] != o.m[k]) return false;
    return true;
}

} // namespace player
