#include "player/fonts/engine/TrueTypeScaling.h"

namespace fonts {

AxisScalerKind makeAxisScaler(AxisScaler* scaler, Fixed scale, int32_t unitsPerEm) {
    int64_t s = scale < 0 ? -static_cast<int64_t>(scale) : scale;
    int64_t u = static_cast<int64_t>(unitsPerEm > 0 ? unitsPerEm : 1) * 65536;
    int32_t t = trailingZeros(static_cast<uint32_t>(s | u));
    if (s == 0) t = trailingZeros(static_cast<uint32_t>(u));
    if (t >= 2) {
        int32_t by = t - 1 < 31 ? t - 1 : 31;
        s >>= by;
        u >>= by;
    }
    int64_t numerator, denominator;
    if (s < 0x2000000) {
        numerator = s * 64;
        denominator = u;
    } else {
        numerator = s;
        denominator = u / 64 > 0 ? u / 64 : 1;
    }
    if (scale < 0) numerator = -numerator;
    scaler->numerator = numerator;
    scaler->denominator = denominator;
    scaler->ratio = fixedDiv(static_cast<int32_t>(numerator), static_cast<int32_t>(denominator));
    scaler->shift = 0;
    int64_t magnitude = numerator < 0 ? -numerator : numerator;
    if (magnitude > 0x7FFF) {
        scaler->kind = AxisScaleFixedMul;
    } else if ((denominator & (denominator - 1)) == 0 && denominator <= (int64_t(1) << 31)) {
        scaler->kind = AxisScaleShift;
        scaler->shift = trailingZeros(static_cast<uint32_t>(denominator));
        if (denominator == (int64_t(1) << 31)) scaler->shift = 31;
    } else {
        scaler->kind = AxisScaleDivide;
    }
    return scaler->kind;
}

namespace {

// A product divided by a power of two, halves rounded away from zero so that
// a coordinate and its negation scale to the same magnitude.
int64_t shiftRounded(int64_t p, int64_t half, int32_t shift) {
    return p >= 0 ? (p + half) >> shift : -((half - p) >> shift);
}

} // namespace

F26Dot6 scaleAxisValue(const AxisScaler& scaler, int32_t v) {
    int64_t r;
    switch (scaler.kind) {
    case AxisScaleShift:
        r = shiftRounded(static_cast<int64_t>(v) * scaler.numerator, scaler.denominator / 2, scaler.shift);
        break;
    case AxisScaleFixedMul:
        return fixedMul(v, scaler.ratio);
    default: {
        int64_t p = static_cast<int64_t>(v) * scaler.numerator;
        int64_t half = scaler.denominator / 2;
        r = p >= 0 ? (p + half) / scaler.denominator : -((half - p) / scaler.denominator);
        break;
    }
    }
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

void scaleAxisValues(const AxisScaler& scaler, const int32_t* in, F26Dot6* out, uint32_t n) {
    if (scaler.kind != AxisScaleShift) {
        for (uint32_t i = 0; i < n; ++i) out[i] = scaleAxisValue(scaler, in[i]);
        return;
    }
    // The common kind, its parameters hoisted out of the loop.
    const int64_t numerator = scaler.numerator, half = scaler.denominator / 2;
    const int32_t shift = scaler.shift;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t r = shiftRounded(static_cast<int64_t>(in[i]) * numerator, half, shift);
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
    }
}

F26Dot6 scaleAxisUnits64(const AxisScaler& scaler, int32_t v) {
    if (scaler.kind == AxisScaleFixedMul) return fixedMul(v, scaler.ratio / 64);
    int64_t p = static_cast<int64_t>(v) * scaler.numerator;
    int64_t d = scaler.denominator * 64;
    int64_t r = scaler.kind == AxisScaleShift ? shiftRounded(p, d / 2, scaler.shift + 6)
                : p >= 0                      ? (p + d / 2) / d
                                              : -((d / 2 - p) / d);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

int32_t unscaleAxisUnits64(const AxisScaler& scaler, F26Dot6 v) {
    const Fixed perUnit64 = scaler.ratio / 64;
    return perUnit64 != 0 ? fixedDiv(v, perUnit64) : 0;
}

} // namespace fonts
