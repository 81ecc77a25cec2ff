// Axis scalers: font units to F26Dot6 pixels along one axis, by one of
// three exact kinds chosen once per size so that the common sizes need no
// division per value.
#pragma once

#include <cstdint>

#include "player/fonts/engine/FixedPoint.h"

namespace fonts {

enum AxisScalerKind : uint8_t {
    AxisScaleShift,    // (v * numerator + denominator / 2) >> shift
    AxisScaleFixedMul, // fixedMul(v, ratio)
    AxisScaleDivide,   // rounded division, symmetric about 0
};

struct AxisScaler {
    Fixed ratio;         // pixels per font unit * 64, 16.16
    int64_t denominator; // after common factors of two are removed
    int64_t numerator;
    int32_t shift; // log2 of the denominator for the shift kind
    AxisScalerKind kind;
};

// Fills `scaler` for a 16.16 scale (pixels per em) and the font's units per
// em, and answers its kind.
AxisScalerKind makeAxisScaler(AxisScaler* scaler, Fixed scale, int32_t unitsPerEm);

// Font units to F26Dot6 (truncated to 32 bits).
F26Dot6 scaleAxisValue(const AxisScaler& scaler, int32_t fontUnits);
// `n` values at once, as scaleAxisValue scales each.
void scaleAxisValues(const AxisScaler& scaler, const int32_t* fontUnits, F26Dot6* out, uint32_t n);
// Font units x 64 to F26Dot6, rounded as the scaler's kind rounds.
F26Dot6 scaleAxisUnits64(const AxisScaler& scaler, int32_t fontUnits64);
// F26Dot6 back to font units x 64 (0 for a scale too small to divide by).
int32_t unscaleAxisUnits64(const AxisScaler& scaler, F26Dot6 value);

} // namespace fonts
