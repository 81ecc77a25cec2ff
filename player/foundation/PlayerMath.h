// The number functions the player keeps beside its strings: its NaN and
// infinity, a NaN-safe remainder, rounding, the fixed-point arc tangent that
// reads rotations back from matrices, and the legacy integer-text functions.
// The noise hash is in RandomBytes.h.
#pragma once

#include <cstdint>

namespace player {

// The double with bit pattern 0x7FFFFFFFFFFFFFFF.
double doubleNaN();
double doublePositiveInfinity();
// 1 for +Infinity, -1 for -Infinity, 0 otherwise.
int infinitySign(double x);
// All exponent bits set and a non-zero mantissa.
bool isNaNBits(double x);

// NaN when y is 0, else fmod.
double safeFmod(double x, double y);
double truncateTowardZero(double x);
// floor(x + 0.5).
double roundHalfUp(double x);
// The smallest power of two that is at least n, and at least 2.
int roundUpPowerOfTwo(int n);

// The arc tangent in degrees of t in [0, 1], t with inBits fraction bits,
// the result with outBits fraction bits.
int fixedAtanDegrees(int t, int inBits, int outBits);
// The angle of (x, y) in degrees, -180 to 180, in fixed point.
int fixedAtan2Degrees(int y, int x, int inBits, int outBits);

// After an optional sign, "0x" or "0X".
bool isHexNumberText(const char* s);
// After an optional sign, a '0' followed only by octal digits.
bool isOctalNumberText(const char* s);
// White space, a sign, then digits below the radix; NaN without a digit or
// for a radix outside 2..36.
double parseRadixNumber(const char* s, int radix);

} // namespace player
