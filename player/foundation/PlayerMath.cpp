#include "player/foundation/PlayerMath.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "player/foundation/PlayerClock.h"
#include "player/foundation/RandomBytes.h"
#include "player/foundation/TRandomFast.h"

namespace player {

namespace {

// Newton-form coefficients and nodes of the arc tangent polynomial on
// [0, 1], with 25 fraction bits.
constexpr int32_t kAtanCoefficients[10] = {0,         1922527331, -384492,    -640841711, 4459892,
                                           381432251, -104783335, -174281885, 172290461,  -51671014};
constexpr int32_t kAtanNodes[10] = {0,       3355,     16777,    33554,    335544,
                                    3355443, 10066329, 16777216, 23488102, 30198988};

int32_t saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// numerator / denominator computed with one extra bit, then halved with the
// extra bit rounding the magnitude away from zero.
int32_t roundedRatio(int64_t numerator, int64_t denominator) {
    int64_t q = numerator / denominator;
    int64_t half = q / 2;
    int64_t bit = q & 1;
    return saturate(q < 0 ? half - bit : half + bit);
}

// 90 or 180 degrees (given with 20 fraction bits) in outBits fraction bits.
int32_t degreesIn(int32_t value20, int outBits) {
    if (outBits >= 20) return int32_t(int64_t(value20) << (outBits - 20));
    return (value20 + (1 << (19 - outBits))) >> (20 - outBits);
}

} // namespace

double doubleNaN() {
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double doublePositiveInfinity() {
    return std::numeric_limits<double>::infinity();
}

int infinitySign(double x) {
    if (x == std::numeric_limits<double>::infinity()) return 1;
    if (x == -std::numeric_limits<double>::infinity()) return -1;
    return 0;
}

bool isNaNBits(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

double safeFmod(double x, double y) {
    return y == 0 ? doubleNaN() : std::fmod(x, y);
}

double truncateTowardZero(double x) {
    return x >= 0 ? std::floor(x) : -std::floor(-x);
}

double roundHalfUp(double x) {
    return std::floor(x + 0.5);
}

int roundUpPowerOfTwo(int n) {
    int p = 2;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

int fixedAtanDegrees(int t, int inBits, int outBits) {
    int64_t x = inBits <= 25 ? int64_t(t) << (25 - inBits) : int64_t(t) >> (inBits - 25);
    int32_t acc = -30088283;
    for (int k = 9; k >= 0; --k)
        acc =
            int32_t((((x - kAtanNodes[k]) * int64_t(acc) + (int64_t(1) << 24)) >> 25) + kAtanCoefficients[k]);
    if (outBits >= 25) return int32_t(int64_t(acc) << (outBits - 25));
    return (acc + (1 << (24 - outBits))) >> (25 - outBits);
}

namespace {
// The polynomial at 0 for each output precision: every matrix without
// rotation or skew asks for it, twice for each node placed.
int atanOfZero(int outBits) {
    static const std::array<int, 32> kAtZero = [] {
        std::array<int, 32> values{};
        for (int bits = 0; bits < 32; ++bits) values[size_t(bits)] = fixedAtanDegrees(0, 16, bits);
        return values;
    }();
    return outBits >= 0 && outBits < 32 ? kAtZero[size_t(outBits)] : fixedAtanDegrees(0, 16, outBits);
}
} // namespace

int fixedAtan2Degrees(int y, int x, int inBits, int outBits) {
    int32_t d90 = degreesIn(0x5A00000, outBits);
    int32_t d180 = degreesIn(0xB400000, outBits);
    if (x == 0) return y < 0 ? -d90 : d90;
    int32_t r = y == 0 ? 0 : roundedRatio(int64_t(y) << (inBits + 1), x);
    bool negative = r < 0;
    int32_t magnitude = r == INT32_MIN ? INT32_MAX : (negative ? -r : r);
    int32_t angle;
    if (magnitude > (1 << inBits)) {
        int32_t u = roundedRatio(int64_t(1) << (2 * inBits + 1), magnitude);
        angle = d90 - fixedAtanDegrees(u, inBits, outBits);
    } else {
        angle = magnitude == 0 ? atanOfZero(outBits) : fixedAtanDegrees(magnitude, inBits, outBits);
    }
    if (negative) angle = -angle;
    if (x < 0) angle = y >= 0 ? angle + d180 : angle - d180;
    return angle;
}

int32_t TRandomFast::next() {
    if (seed == 0) {
        // A clock reading of 0 would leave the register at 0, and every
        // call would seed again and answer the same value.
        seed = uint32_t(getTimerMs());
        if (seed == 0) seed = 1;
        taps = 0x48000000;
        limit = 0x7FFFFFFF;
    }
    seed = (seed & 1) ? (seed >> 1) ^ taps : seed >> 1;
    return noiseHash(int(seed * 71u)) & 0x7FFFFFFF;
}

namespace {

const char* skipSign(const char* s) {
    return (*s == '+' || *s == '-') ? s + 1 : s;
}

bool isWhite(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

} // namespace

bool isHexNumberText(const char* s) {
    if (!s) return false;
    s = skipSign(s);
    return s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

bool isOctalNumberText(const char* s) {
    if (!s) return false;
    s = skipSign(s);
    if (*s != '0') return false;
    for (++s; *s; ++s)
        if (*s < '0' || *s > '7') return false;
    return true;
}

double parseRadixNumber(const char* s, int radix) {
    if (!s || radix < 2 || radix > 36) return doubleNaN();
    while (isWhite(*s)) ++s;
    bool negative = *s == '-';
    s = skipSign(s);
    double sum = 0;
    bool any = false;
    for (; digitValue(*s) < radix; ++s) {
        sum = radix * sum + digitValue(*s);
        any = true;
    }
    if (!any) return doubleNaN();
    return negative ? -sum : sum;
}

} // namespace player
