#include "player/fonts/glyphs/core/RasterFixed.h"

#include <cmath>
#include <cstring>

namespace cinnabar {
namespace {

#include "player/fonts/glyphs/core/RasterTables.inc"

// Position of the highest set bit of a non-zero word, from the byte table.
int32_t highestBit(uint32_t v) {
    if (v >> 24) return 31 - kLeadingZeros[v >> 24];
    if (v >> 16) return 23 - kLeadingZeros[v >> 16];
    if (v >> 8) return 15 - kLeadingZeros[v >> 8];
    return 7 - kLeadingZeros[v];
}

// An even left shift 2k that brings a non-zero word to x >= 2^30; k may be 0.
int32_t evenNormalization(uint32_t v) {
    int32_t k = (30 - highestBit(v) + 1) / 2;
    return k < 0 ? 0 : k;
}

constexpr int32_t kTwoPiFixed = 411774;
constexpr int32_t kPiFixed = 205887;
constexpr int32_t kHalfPiFixed = 102943;
constexpr int32_t kTwoOverPiFixed = 41721;

// The table step toward increasing angle, d in 0..65535 along a quarter.
Fixed quarterSine(int32_t d) {
    int32_t index = d >> 8, frac = d & 255;
    return kQuarterSine[index] + (((kQuarterSine[index + 1] - kQuarterSine[index]) * frac) >> 8);
}

Fixed quarterCosine(int32_t d) {
    int32_t index = 256 - (d >> 8), frac = d & 255;
    return kQuarterSine[index] + (((kQuarterSine[index - 1] - kQuarterSine[index]) * frac) >> 8);
}

} // namespace

Fixed floatToFixed(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    int32_t exponent = int32_t(bits >> 23) & 0xFF;
    if (exponent == 0) return 0;
    uint64_t mantissa = (bits & 0x7FFFFF) | 0x800000;
    int32_t shift = 134 - exponent;
    if (shift > 0) {
        mantissa = shift >= 32 ? 0 : mantissa >> shift;
    } else {
        if (-shift > 31) return 0;
        mantissa <<= -shift;
    }
    int32_t magnitude = int32_t(mantissa & 0x7FFFFFFF);
    return (bits >> 31) ? -magnitude : magnitude;
}

float fixedToFloat(Fixed value) {
    if (value == 0) return 0.0f;
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    int32_t top = highestBit(magnitude);
    uint32_t mantissa = top >= 23 ? magnitude >> (top - 23) : magnitude << (23 - top);
    uint32_t bits = (value < 0 ? 0x80000000u : 0u) | uint32_t(top - 16 + 127) << 23 | (mantissa & 0x7FFFFF);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

Fixed fixedMul(Fixed a, Fixed b) {
    if (a == kFixedOne) return b;
    if (b == kFixedOne) return a;
    return Fixed(uint32_t(uint64_t((int64_t(a) * b) >> 16)));
}

Fixed fixedDivStatus(Fixed a, Fixed b, int32_t* status) {
    int32_t ignored;
    if (!status) status = &ignored;
    *status = kDivisionOk;
    if (b == 0) {
        *status = kDivisionByZero;
        return 0;
    }
    if (a == 0) return 0;
    if (b == kFixedOne) return a;
    if (b == -kFixedOne) return Fixed(0u - uint32_t(a));
    bool negative = (a < 0) != (b < 0);
    uint64_t dividend = a < 0 ? 0u - uint64_t(int64_t(a)) : uint64_t(a);
    uint64_t divisor = b < 0 ? 0u - uint64_t(int64_t(b)) : uint64_t(b);
    // The divisor normalised to bit 31 and its reciprocal 2^64 / divisor
    // seeded from its top byte, then refined by Newton steps.
    // A quotient of 2^31 units or more has no fixed value.
    if (dividend << 16 >= divisor << 31) {
        *status = kDivisionOverflow;
        return 0;
    }
    int32_t shift = 31 - highestBit(uint32_t(divisor));
    uint64_t normal = divisor << shift;
    unsigned __int128 reciprocal = uint64_t(256 + kReciprocalSeed[(normal >> 24) - 128]) << 24;
    for (int step = 0; step < 2; ++step) {
        unsigned __int128 product = (reciprocal * normal) >> 32; // about 2^32
        reciprocal = (reciprocal * ((unsigned __int128)(uint64_t(1) << 33) - product)) >> 32;
    }
    // dividend * 2^16 / divisor = dividend * 2^(16 + shift) * reciprocal / 2^64.
    unsigned __int128 scaled = (unsigned __int128)dividend << 16;
    unsigned __int128 quotient = (scaled * reciprocal) >> (64 - shift);
    // The estimate is within a few units: settle it on the truncated quotient.
    while ((quotient + 1) * divisor <= scaled) ++quotient;
    while (quotient * divisor > scaled) --quotient;
    if (quotient == 0) {
        *status = kDivisionUnderflow;
        return 0;
    }
    return negative ? -Fixed(quotient) : Fixed(quotient);
}

uint32_t fixedRsqrtCore(uint32_t x) {
    if (x < 0x40000000u) return 0x80000000u;
    // The seed is 256 / sqrt(x / 2^32) from the top seven bits; Newton:
    // y <- y * (1.5 - 0.5 * X * y^2), everything in 2.30 beside x in 0.32
    // (y stays below 2^31, so every product fits in 64 bits).
    uint64_t y = uint64_t(256 + kRsqrtSeed[(x >> 25) - 32]) << 22;
    for (int step = 0; step < 2; ++step) {
        uint64_t y2 = (y * y) >> 30;                            // y^2 in 2.30
        uint64_t xy2 = (y2 * x) >> 32;                          // X * y^2 in 2.30
        int64_t factor = int64_t(3u << 29) - int64_t(xy2 >> 1); // 1.5 - X y^2 / 2
        y = (y * uint64_t(factor)) >> 30;
    }
    return y > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(y);
}

Fixed fixedRsqrt(Fixed v) {
    if (v <= 0) return 0;
    int32_t k = evenNormalization(uint32_t(v));
    return Fixed(fixedRsqrtCore(uint32_t(v) << (2 * k)) >> (22 - k));
}

Fixed fixedRsqrt8(uint32_t v) {
    if (v == 0) return 0;
    int32_t k = evenNormalization(v);
    uint64_t result = uint64_t(fixedRsqrtCore(v << (2 * k))) >> (26 - k);
    return result > 0x7FFFFFFF ? 0x7FFFFFFF : Fixed(result);
}

namespace {

// The root estimate r of a square s settled on floor(sqrt(s)).
uint64_t settleRoot(uint64_t r, uint64_t s) {
    while ((r + 1) * (r + 1) <= s) ++r;
    while (r * r > s) --r;
    return r;
}

} // namespace

Fixed fixedSqrt(Fixed v) {
    if (v <= 0) return 0;
    int32_t k = evenNormalization(uint32_t(v));
    uint64_t y = fixedRsqrtCore(uint32_t(v) << (2 * k));
    return Fixed(settleRoot((uint64_t(uint32_t(v)) * y) >> (38 - k), uint64_t(uint32_t(v)) << 16));
}

Fixed fixedSqrtWide(uint64_t v) {
    if (v >= (uint64_t(1) << 62)) return 0x7FFFFFFF;
    // The double root is within a unit of the floor, which settles it exactly.
    return Fixed(settleRoot(uint64_t(std::sqrt(double(v))), v));
}

Fixed fixedSqrt8(uint32_t v) {
    if (v == 0) return 0;
    int32_t k = evenNormalization(v);
    uint64_t y = fixedRsqrtCore(v << (2 * k));
    return Fixed(settleRoot((uint64_t(v) * y) >> (34 - k), uint64_t(v) << 24));
}

int32_t normalizeVector(Fixed x, Fixed y, Fixed* unitX, Fixed* unitY) {
    if (x == 0 && y == 0) return 0;
    if (x == 0) {
        *unitX = 0;
        *unitY = y < 0 ? -kFixedOne : kFixedOne;
        return 1;
    }
    if (y == 0) {
        *unitX = x < 0 ? -kFixedOne : kFixedOne;
        *unitY = 0;
        return 1;
    }
    uint64_t sum = uint64_t(int64_t(x) * x) + uint64_t(int64_t(y) * y);
    // sum = m * 4^k with m in [2^30, 2^32): 1 / sqrt(sum) = rsqrt(m) / 2^(46 + k).
    int32_t k = 0;
    while (sum >= (uint64_t(1) << 32)) sum >>= 2, ++k;
    while (sum < (uint64_t(1) << 30)) sum <<= 2, --k;
    int64_t r = fixedRsqrtCore(uint32_t(sum));
    int32_t shift = 30 + k;
    auto scale = [&](Fixed v) {
        __int128 p = (__int128)v * r;
        return Fixed(shift >= 0 ? p >> shift : p << -shift);
    };
    *unitX = scale(x);
    *unitY = scale(y);
    return 1;
}

Fixed fixedSin(Fixed angle) {
    int64_t a = angle < 0 ? -int64_t(angle) : int64_t(angle);
    a %= kTwoPiFixed;
    bool flip = false;
    if (a >= kPiFixed) a = kTwoPiFixed - a, flip = true;
    if (a >= kHalfPiFixed) a = kPiFixed - a;
    int32_t d = int32_t((a * kTwoOverPiFixed) >> 16);
    if (d > 65535) d = 65535;
    Fixed value = quarterSine(d);
    return ((angle < 0) != flip) ? -value : value;
}

Fixed fixedCos(Fixed angle) {
    int64_t a = angle < 0 ? -int64_t(angle) : int64_t(angle);
    a %= kTwoPiFixed;
    if (a > kPiFixed - 1) a = kTwoPiFixed - a;
    bool negative = false;
    if (a >= kHalfPiFixed) a = kPiFixed - a, negative = true;
    int32_t d = int32_t((a * kTwoOverPiFixed) >> 16);
    if (d > 65535) d = 65535;
    Fixed value = quarterCosine(d);
    return negative ? -value : value;
}

Fixed fixedPow(uint32_t x, Fixed y) {
    x &= 0xFFFF;
    if (x == 0) return 0;
    // x / 65536 = 2^e * (1 + m).
    int32_t top = highestBit(x);
    int32_t e = top - 16;
    Fixed m = Fixed(x << (16 - top)) - kFixedOne;
    Fixed log2x = e * kFixedOne + m + Fixed((int64_t(m - fixedMul(m, m)) * 22715) >> 16);
    Fixed z = fixedMul(y, log2x);
    int32_t n = -(z >> 16);
    Fixed g = z & 0xFFFF;
    int64_t power = kFixedOne + g - ((int64_t(g - fixedMul(g, g)) * 22263) >> 16);
    if (n >= 32) return 0;
    if (n < 0) return -n > 14 ? 0x7FFFFFFF : Fixed(power << -n);
    return Fixed(power >> n);
}

int32_t smallReciprocal(int32_t n) {
    return n > 0 && n < 512 ? kSmallReciprocal[n] : 0;
}

int32_t curveSegmentsForBend(int32_t bend) {
    return bend >= 0 && bend <= 8191 ? kCurveSegments[bend / 8] : 0;
}

} // namespace cinnabar
