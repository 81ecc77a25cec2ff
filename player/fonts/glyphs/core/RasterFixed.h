// The rasterizer core's 16.16 fixed-point arithmetic. All of the core's
// geometry runs in it so that every machine draws the same pixels; floats
// appear only at the record boundaries. These routines are the core's own
// (the font engine keeps separate ones with other rounding rules).
#pragma once

#include <cstdint>

namespace cinnabar {

// A signed 16.16 value: v stands for v / 65536.
using Fixed = int32_t;

constexpr Fixed kFixedOne = 0x10000;
constexpr Fixed kFixedHalf = 0x8000;
constexpr Fixed kFixedThird = 0x5555;
constexpr Fixed kFixedThree = 0x30000;

// Truncates toward zero keeping 31 bits of magnitude; an exponent of 0, or a
// value too large to shift into place (infinities and NaN among them),
// gives 0.
Fixed floatToFixed(float value);
// The float of the same value, its mantissa cut (not rounded) to 23 bits.
float fixedToFloat(Fixed value);

// Sums and differences that wrap as the 32-bit arithmetic they stand for.
inline Fixed fixedAdd(Fixed a, Fixed b) {
    return Fixed(uint32_t(a) + uint32_t(b));
}
inline Fixed fixedSub(Fixed a, Fixed b) {
    return Fixed(uint32_t(a) - uint32_t(b));
}

// floor(a * b / 65536) of the exact product, wrapped to 32 bits.
Fixed fixedMul(Fixed a, Fixed b);

// The result of a division, with why it may be 0.
enum FixedDivision : int32_t {
    kDivisionOk = 0,
    kDivisionOverflow = 1,  // the quotient's magnitude needs more than 31 bits
    kDivisionUnderflow = 2, // a non-zero quotient below one unit
    kDivisionByZero = 3,
};
// a / b truncated toward zero; 0 whenever *status is not kDivisionOk.
Fixed fixedDivStatus(Fixed a, Fixed b, int32_t* status);

// 2^30 / sqrt(x / 2^32) for x >= 2^30 (its top two bits not both 0): the
// reciprocal square root in 2.30 from a table seed and two Newton steps.
uint32_t fixedRsqrtCore(uint32_t x);
// 1 / sqrt(v) in fixed for a fixed v > 0 (0 for v <= 0).
Fixed fixedRsqrt(Fixed v);
// 1 / sqrt(v / 256) in fixed for v > 0 with 8 fraction bits.
Fixed fixedRsqrt8(uint32_t v);
// sqrt(v) in fixed for a fixed v >= 0 (0 for v <= 0).
Fixed fixedSqrt(Fixed v);
// sqrt(v / 256) in fixed.
Fixed fixedSqrt8(uint32_t v);
// floor(sqrt(v)) for a square of raw fixed values (32 fraction bits): the
// fixed length whose square it is, saturated to the fixed range.
Fixed fixedSqrtWide(uint64_t v);

// The unit vector of (x, y) in fixed: 0 when both are 0 (the outputs
// untouched), 1 otherwise.
int32_t normalizeVector(Fixed x, Fixed y, Fixed* unitX, Fixed* unitY);

// Sine and cosine of an angle in radians, from a quarter-wave table.
Fixed fixedSin(Fixed angle);
Fixed fixedCos(Fixed angle);

// x^y for x a 16-bit fraction in [0, 1) and a fixed y, through quadratic
// approximations of log2 and exp2; 0 for x = 0.
Fixed fixedPow(uint32_t x, Fixed y);

// floor(65536 / n) for 0 < n < 512; 0 otherwise.
int32_t smallReciprocal(int32_t n);
// The segment count of a quadratic curve whose squared bend (8 fraction
// bits) is at most 8191.
int32_t curveSegmentsForBend(int32_t bend);

} // namespace cinnabar
