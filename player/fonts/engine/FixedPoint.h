// The engine's fixed-point arithmetic: 16.16 (`Fixed`), 2.30 (`Frac`), 2.14
// (`F2Dot14`), 26.6 (`F26Dot6`) and 21.11 (`Fixed11`). Rounding "halves
// toward +infinity" unless an operation says otherwise; "saturate by sign"
// is 0x7FFFFFFF for a non-negative true result and 0x80000000 for a
// negative one.
#pragma once

#include <cstdint>

namespace fonts {

using Fixed = int32_t;
using Frac = int32_t;
using F2Dot14 = int16_t;
using F26Dot6 = int32_t;
using Fixed11 = int32_t;

constexpr Fixed kFixedOne = 0x10000;
constexpr Frac kFracOne = 0x40000000;
constexpr int32_t kF2Dot14One = 0x4000;
constexpr F26Dot6 kF26Dot6One = 64;
constexpr Fixed11 kFixed11One = 2048;

// A sum or product wrapped to 32 bits, as the fixed-point formats wrap.
inline Fixed wrapFixed(int64_t v) {
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Inline: the scalers call it for every point and every curve piece.
inline Fixed fixedMul(Fixed a, Fixed b) {
    const int64_t p = (static_cast<int64_t>(a) * b + 0x8000) >> 16;
    return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : static_cast<int32_t>(p);
}
Fixed fixedDiv(Fixed a, Fixed b);
Fixed11 fixed11Mul(Fixed11 a, Fixed11 b);
Fixed11 fixed11Div(Fixed11 a, Fixed11 b);
int32_t mulDivRound(int32_t a, int32_t b, int32_t c);
Frac fracMul(Frac a, Frac b);
Frac fracDiv(Frac a, Frac b);
Frac fracSqrt(Frac a);
int32_t wideDivRound(uint32_t lo, int32_t hi, int32_t c);
int32_t wideSqrt(uint32_t lo, int32_t hi);
int64_t longMul(int32_t a, int32_t b);
int32_t longMulDiv(int32_t a, int32_t b, int32_t c);
int32_t f2dot14Mul(int32_t a, int32_t b);
int16_t f2dot14MulShort(int16_t a, int16_t b);
// b = 0 has no quotient: it saturates by the sign of a (0x7FFF or -0x8000).
int16_t f2dot14Ratio(int32_t a, int32_t b);
F26Dot6 f26dot6Mul(F26Dot6 a, F26Dot6 b);
F26Dot6 f26dot6Div(F26Dot6 a, F26Dot6 b);
// Multiples of 3 below and above x; a multiple past the 32-bit range gives
// the nearest one inside it.
int32_t floorToThree(int32_t x);
int32_t ceilToThree(int32_t x);
int32_t log2Exact(uint32_t v);
// 32 for 0.
int32_t trailingZeros(uint32_t v);
uint32_t maxAbs(int32_t a, int32_t b);

} // namespace fonts
