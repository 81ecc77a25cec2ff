#include "player/render/soft/vector/GpuStyles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace player {

namespace {

MATRIX fixedForm(const MATRIX& m) {
    MATRIX copy = m;
    if (copy.floatForm()) copy.toFixedInPlace();
    return copy;
}

int32_t lerpElement(int32_t a, int32_t b, int32_t t) {
    const int64_t product = (int64_t(b) - a) * t;
    return int32_t(int64_t(a) + ((product + 0x8000) >> 16));
}

// The 16.16 fraction of a ratio, truncated toward zero.
int32_t truncatedFraction(float ratio) {
    const double t = double(ratio) * 65536.0;
    if (!(t == t)) return 0;
    return int32_t(std::clamp(t, -2147483648.0, 2147483647.0));
}

uint32_t rotateRight(uint32_t v, uint32_t n) {
    n &= 31;
    return n ? (v >> n) | (v << (32 - n)) : v;
}

// A focal point as the records store it (8.8) on the focal scale.
float focalOfRecord(int32_t value) {
    return float(double(value) * 256.0 / 65535.0);
}

} // namespace

uint32_t lerpColor(uint32_t a, uint32_t b, int32_t t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t ca = int32_t((a >> shift) & 0xFF), cb = int32_t((b >> shift) & 0xFF);
        const int32_t c = ca + int32_t(((int64_t(cb) - ca) * t + 0x8000) >> 16);
        out |= uint32_t(c & 0xFF) << shift;
    }
    return out;
}

MATRIX lerpMatrix(const MATRIX& a, const MATRIX& b, int32_t t) {
    const MATRIX fa = fixedForm(a), fb = fixedForm(b);
    return MATRIX::fixed(lerpElement(fa._fixed.a, fb._fixed.a, t), lerpElement(fa._fixed.b, fb._fixed.b, t),
                         lerpElement(fa._fixed.c, fb._fixed.c, t), lerpElement(fa._fixed.d, fb._fixed.d, t),
                         lerpElement(fa.tx, fb.tx, t), lerpElement(fa.ty, fb.ty, t));
}

void GPUMorphSolidFill::setRatio(float ratio) {
    const double t = std::nearbyint(double(ratio) * 65536.0);
    setColor(
        lerpColor(startColor, endColor, t == t ? int32_t(std::clamp(t, -2147483648.0, 2147483647.0)) : 0));
}

void GPUGradient::updateKey() {
    uint32_t key = uint32_t(count) ^ (uint32_t(type) << 4) ^ (uint32_t(linearRGB) << 6);
    for (uint32_t i = 0; i < count; ++i) key ^= rotateRight(colors[i], i);
    key ^= key >> 16;
    key ^= (key >> 8) & 0xFF;
    hash = key;
}

void GPUGradientFill::setStops(int32_t count, const uint32_t* colors, const uint8_t* ratios) {
    const int32_t n = std::clamp(count, 0, GPUGradient::kMaxStops);
    gradient.count = uint8_t(n);
    translucent = 0;
    for (int32_t i = 0; i < n; ++i) {
        gradient.colors[i] = colors[i];
        gradient.ratios[i] = ratios[i];
        if ((colors[i] >> 24) != 0xFF) translucent = 1;
    }
    gradient.updateKey();
}

void GPUGradientFill::setFocalPoint(float focal) {
    gradient.focal = focal == focal ? std::clamp(focal, -kMaxFocal, kMaxFocal) : 0.0f;
}

void GPUGradientFill::setMatrix(const MATRIX& m) {
    m.toFloat(matrix);
    // On the 16.16 values, before they become floats: a linear gradient's
    // unit interval spans the 32768 twips of the square (its 0 at −16384),
    // a radial one's radius 1 is 16384 twips.
    const MATRIX f = fixedForm(m);
    const int64_t a = f._fixed.a, b = f._fixed.b, c = f._fixed.c, d = f._fixed.d;
    constexpr float kEighth = 1.0f / 256.0f;
    if (gradient.type == 0) {
        rampMatrix = {float(a * 128) * kEighth,
                      float(b * 128) * kEighth,
                      float(c * 128) * kEighth,
                      float(d * 128) * kEighth,
                      float(int64_t(f.tx) - ((a + c) >> 2)),
                      float(int64_t(f.ty) - ((b + d) >> 2))};
    } else {
        rampMatrix = {float(a * 64) * kEighth,
                      float(b * 64) * kEighth,
                      float(c * 64) * kEighth,
                      float(d * 64) * kEighth,
                      float(f.tx),
                      float(f.ty)};
    }
}

GPUMorphGradientFill::GPUMorphGradientFill(uint8_t type)
    : GPUGradientFill(type), lastRatio(std::numeric_limits<float>::quiet_NaN()) {}

void GPUMorphGradientFill::setMorphStops(int32_t count, const uint32_t* starts, const uint8_t* startRatioList,
                                         const uint32_t* ends, const uint8_t* endRatioList) {
    morphStopCount = std::clamp(count, 0, GPUGradient::kMaxStops);
    for (int32_t i = 0; i < morphStopCount; ++i) {
        startColors[i] = starts[i];
        endColors[i] = ends[i];
        startRatios[i] = startRatioList[i];
        endRatios[i] = endRatioList[i];
    }
    lastRatio = std::numeric_limits<float>::quiet_NaN();
}

void GPUMorphGradientFill::setRatio(float ratio) {
    if (ratio == lastRatio) return;
    ++computations;
    const int32_t t = truncatedFraction(ratio);
    translucent = 0;
    for (int32_t i = 0; i < morphStopCount; ++i) {
        const int32_t s = startRatios[i], e = endRatios[i];
        gradient.ratios[i] = uint8_t(s + int32_t(((int64_t(e) - s) * t + 0x8000) >> 16));
        gradient.colors[i] = lerpColor(startColors[i], endColors[i], t);
        if ((gradient.colors[i] >> 24) != 0xFF) translucent = 1;
    }
    gradient.count = uint8_t(morphStopCount);
    gradient.updateKey();
    lastRatio = ratio;
    if (gradient.type == 2) setFocalPoint(focalOfRecord(lerpElement(startFocal, endFocal, t)));
    setMatrix(lerpMatrix(startMatrix, endMatrix, t));
}

void GPUBitmapFill::setMatrix(const MATRIX& m) {
    FMATRIX f;
    m.toFloat(f);
    setMatrix(f);
}

void GPUBitmapFill::setTextureMatrix(const float m[16]) {
    std::memcpy(textureMatrix, m, sizeof textureMatrix);
    projective = 1;
    cachedMatrixValid = 0;
}

void GPUBitmapFill::cacheTextureMatrix(const float m[16]) {
    std::memcpy(textureMatrix, m, sizeof textureMatrix);
    cachedMatrixValid = 1;
}

void GPUMorphBitmapFill::setRatio(float ratio) {
    GPUBitmapFill::setMatrix(lerpMatrix(startMatrix, endMatrix, truncatedFraction(ratio)));
}

void GPUMorphLineStyle::setRatio(float ratio) {
    const int32_t t = truncatedFraction(ratio);
    const int64_t grown = ((int64_t(endWidth) - startWidth) * t + 0x8000) >> 16;
    width = int32_t(uint16_t(startWidth + grown));
    if (fill) fill->setRatio(ratio);
}

} // namespace player
