#include "player/fonts/engine/FixedPoint.h"

#include <cstdlib>

namespace fonts {
namespace {

constexpr int32_t kSatMax = 0x7FFFFFFF;
constexpr int32_t kSatMin = INT32_MIN;

int32_t saturateBySign(bool negative) {
    return negative ? kSatMin : kSatMax;
}

int32_t clamp64(int64_t v) {
    if (v > kSatMax) return kSatMax;
    if (v < kSatMin) return kSatMin;
    return static_cast<int32_t>(v);
}

uint64_t magnitude(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// n / d on magnitudes rounded half toward +infinity of the signed result:
// a positive quotient adds floor(d/2), a negative one floor((d-1)/2).
// Saturates when the quotient passes 0x7FFFFFFF.
int32_t divideHalfUp(uint64_t n, uint64_t d, bool negative) {
    uint64_t q = (n + (negative ? (d - 1) / 2 : d / 2)) / d;
    if (q > static_cast<uint64_t>(kSatMax)) return saturateBySign(negative);
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

// floor(sqrt(v)) of a 64-bit value, rounded to nearest.
uint64_t roundedSqrt(uint64_t v) {
    uint64_t r = 0;
    uint64_t bit = uint64_t(1) << 62;
    while (bit > v) bit >>= 2;
    while (bit != 0) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    // v is now the remainder x - r^2; round up when it exceeds r.
    if (v > r) ++r;
    return r;
}

Fixed shiftedMul(int32_t a, int32_t b, int shift) {
    int64_t p = static_cast<int64_t>(a) * b + (int64_t(1) << (shift - 1));
    return clamp64(p >> shift);
}

int32_t shiftedDiv(int32_t a, int32_t b, int shift) {
    if (b == 0) return saturateBySign(a < 0);
    bool negative = (a < 0) != (b < 0) && a != 0;
    return divideHalfUp(magnitude(a) << shift, magnitude(b), negative);
}

} // namespace

Fixed fixedDiv(Fixed a, Fixed b) {
    return shiftedDiv(a, b, 16);
}
Fixed11 fixed11Mul(Fixed11 a, Fixed11 b) {
    return shiftedMul(a, b, 11);
}
Fixed11 fixed11Div(Fixed11 a, Fixed11 b) {
    return shiftedDiv(a, b, 11);
}
Frac fracDiv(Frac a, Frac b) {
    return shiftedDiv(a, b, 30);
}

int32_t mulDivRound(int32_t a, int32_t b, int32_t c) {
    int64_t p = static_cast<int64_t>(a) * b;
    if (c == 0) return saturateBySign(p < 0);
    bool negative = (p < 0) != (c < 0) && p != 0;
    return divideHalfUp(magnitude(p), magnitude(c), negative);
}

Frac fracMul(Frac a, Frac b) {
    int64_t p = static_cast<int64_t>(a) * b;
    if (magnitude(p) >= (uint64_t(1) << 61)) return saturateBySign(p < 0);
    return clamp64((p + (int64_t(1) << 29)) >> 30);
}

Frac fracSqrt(Frac a) {
    if (a < 0) return kSatMin;
    return static_cast<int32_t>(roundedSqrt(static_cast<uint64_t>(a) << 30));
}

int32_t wideDivRound(uint32_t lo, int32_t hi, int32_t c) {
    int64_t v = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | lo);
    bool negative = (v < 0) != (c < 0) && v != 0;
    if (c == 0) return saturateBySign(v < 0);
    if (magnitude(v) >= (uint64_t(1) << 62)) return saturateBySign(negative);
    return divideHalfUp(magnitude(v), magnitude(c), negative);
}

int32_t wideSqrt(uint32_t lo, int32_t hi) {
    if (hi < 0) return kSatMin;
    uint64_t v = (static_cast<uint64_t>(hi) << 32) | lo;
    uint64_t r = roundedSqrt(v);
    return r >= (uint64_t(1) << 31) ? kSatMax : static_cast<int32_t>(r);
}

int64_t longMul(int32_t a, int32_t b) {
    return static_cast<int64_t>(a) * b;
}

int32_t longMulDiv(int32_t a, int32_t b, int32_t c) {
    int64_t p = static_cast<int64_t>(a) * b;
    bool negative = (p < 0) != (c < 0) && p != 0;
    if (c == 0) return saturateBySign(p < 0);
    uint64_t d = magnitude(c);
    uint64_t q = (magnitude(p) + d / 2) / d;
    if (q >= (uint64_t(1) << 31)) return saturateBySign(negative);
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

int32_t f2dot14Mul(int32_t a, int32_t b) {
    int64_t p = static_cast<int64_t>(a) * b + 0x2000;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p >> 14)));
}

int16_t f2dot14MulShort(int16_t a, int16_t b) {
    // The 32-bit product cannot overflow for 16-bit factors.
    int32_t p = static_cast<int32_t>(a) * b + 0x2000;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(p >> 14)));
}

int16_t f2dot14Ratio(int32_t a, int32_t b) {
    if (b == 0) return a < 0 ? INT16_MIN : INT16_MAX;
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(a) << 14);
    int64_t q = static_cast<int64_t>(n) / b;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(q)));
}

F26Dot6 f26dot6Mul(F26Dot6 a, F26Dot6 b) {
    if (std::abs(static_cast<int64_t>(a)) <= 46340 && std::abs(static_cast<int64_t>(b)) <= 46340)
        return (a * b + 32) >> 6;
    bool negative = (a < 0) != (b < 0);
    uint64_t p = (magnitude(a) * magnitude(b) + 32) >> 6;
    uint32_t low = static_cast<uint32_t>(negative ? 0 - p : p);
    return static_cast<int32_t>(low);
}

F26Dot6 f26dot6Div(F26Dot6 a, F26Dot6 b) {
    bool negative = (a < 0) != (b < 0) && a != 0;
    uint64_t ma = magnitude(a), mb = magnitude(b);
    if ((ma >> 26) >= mb) return saturateBySign(b == 0 ? a < 0 : negative);
    uint64_t q = (ma << 6) / mb;
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

int32_t floorToThree(int32_t x) {
    int64_t v = x;
    int64_t r = v - (((v % 3) + 3) % 3);
    return r < kSatMin ? kSatMin + 1 : static_cast<int32_t>(r);
}

int32_t ceilToThree(int32_t x) {
    int64_t v = x;
    int64_t r = v + ((3 - ((v % 3) + 3) % 3) % 3);
    return r > kSatMax ? kSatMax - 1 : static_cast<int32_t>(r);
}

int32_t log2Exact(uint32_t v) {
    if (v == 0 || (v & (v - 1)) != 0) return -1;
    return __builtin_ctz(v);
}

int32_t trailingZeros(uint32_t v) {
    return v == 0 ? 32 : __builtin_ctz(v);
}

uint32_t maxAbs(int32_t a, int32_t b) {
    uint32_t ma = static_cast<uint32_t>(magnitude(a)), mb = static_cast<uint32_t>(magnitude(b));
    return ma > mb ? ma : mb;
}

} // namespace fonts
