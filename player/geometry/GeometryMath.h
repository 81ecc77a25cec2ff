// The integer and conversion arithmetic under every geometry type: 16.16
// products and quotients, saturating float-to-integer conversions, the
// fixed-point sine and cosine in degrees, and the integer distances.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace player {

// 1.0 in 16.16 fixed point.
constexpr int32_t kFixedOne = 0x10000;

// The one conversion from floating point to int32: values beyond the int32
// range saturate at its limits and NaN gives 0.
inline int32_t saturateToInt32(double v) {
    if (v >= 2147483648.0) return INT32_MAX;
    if (!(v > -2147483649.0)) return v != v ? 0 : INT32_MIN;
    return int32_t(v);
}
inline int32_t saturateToInt32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}
// Truncation towards zero, saturating.
inline int32_t truncToInt32(double v) {
    return saturateToInt32(v);
}
// Round to nearest with ties to even, saturating. Inside the range the
// processor's conversion does it in the default rounding mode.
inline int32_t roundToInt32(double v) {
    if (v >= 2147483647.5) return INT32_MAX;
    if (!(v >= -2147483648.5)) return v != v ? 0 : INT32_MIN;
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return int32_t(std::nearbyint(v));
#endif
}
inline int32_t roundToInt32(float v) {
    if (v >= 2147483648.0f) return INT32_MAX;
    if (!(v >= -2147483648.0f)) return v != v ? 0 : INT32_MIN;
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    return int32_t(std::nearbyintf(v));
#endif
}
// floor(v + 0.5), saturating.
inline int32_t roundHalfUpToInt32(double v) {
    return saturateToInt32(std::floor(v + 0.5));
}

// Keeps bits 16..47 of the signed 64-bit product plus its bit 15: the 16.16
// product rounded half towards +infinity, wrapping on overflow.
inline int32_t fixedMul(int32_t p, int32_t q) {
    int64_t product = int64_t(p) * int64_t(q);
    return int32_t(uint32_t(uint64_t(product >> 16) + uint64_t((product >> 15) & 1)));
}

// x * 65536 / y, rounded half away from zero on both sides and saturated to
// the int32 range. A zero numerator gives 0; a zero divisor saturates by the
// sign of the numerator.
int32_t fixedDiv(int32_t x, int32_t y);

// The sine and cosine of angle / 2^angleBits degrees with resultBits fraction
// bits, interpolated in a quarter-degree table. angleBits is 2 to 20 and
// resultBits 0 to 30; other formats give 0.
int32_t fixedSinDegrees(int32_t angle, int angleBits, int resultBits);
int32_t fixedCosDegrees(int32_t angle, int angleBits, int resultBits);
// The sine of 0 to 90 degrees (x / 2^angleBits).
int32_t fixedSinFirstQuadrant(int32_t x, int angleBits, int resultBits);
// floor(sin(k / 4 degrees) * 2^31) for k = 0 to 511, mirrored past 90
// degrees.
const std::array<uint32_t, 512>& quarterDegreeSineTable();

// fmod(degrees, 360) * pi / 180, in that order.
double degreesToRadians(double degrees);

} // namespace player
