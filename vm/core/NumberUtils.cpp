// Classification, rounding, the power function and integer formatting.
#include "vm/core/NumberUtils.h"

#include <cmath>
#include <cstring>

namespace qvmplus {

bool NumberUtils::isNegativeZero(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits == 0x8000000000000000ull;
}

bool NumberUtils::isNegativeZero(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits == 0x80000000u;
}

float NumberUtils::minFloat(float a, float b) {
    if (isNaN(a)) return a;
    if (isNaN(b)) return b;
    if (a == 0 && b == 0) return std::signbit(a) ? a : b;
    return a < b ? a : b;
}

float NumberUtils::maxFloat(float a, float b) {
    if (isNaN(a)) return a;
    if (isNaN(b)) return b;
    if (a == 0 && b == 0) return std::signbit(a) ? b : a;
    return a > b ? a : b;
}

double NumberUtils::toIntegral(double x) {
    if (isNaN(x)) return 0;
    if (isInfinite(x) || x == 0) return x;
    if (x > -2147483648.0 && x < 2147483648.0 && static_cast<double>(static_cast<int32_t>(x)) == x) {
        return x;
    }
    return x > 0 ? std::floor(x) : -std::floor(-x);
}

namespace {

// y is an odd integer (any magnitude).
bool isOddInteger(double y) {
    return std::isfinite(y) && std::floor(y) == y && std::fmod(y, 2.0) != 0;
}

} // namespace

double NumberUtils::pow(double x, double y) {
    if (isNaN(y)) return NAN;
    if (y == 0) return 1;
    if (int32_t c = isInfinite(y)) {
        double ax = std::fabs(x);
        if (ax < 1) c = -c;
        if (ax == 1) return NAN;
        return c < 0 ? 0.0 : INFINITY;
    }
    if (y >= -2147483648.0 && y < 2147483648.0 && static_cast<double>(static_cast<int32_t>(y)) == y) {
        int32_t n = static_cast<int32_t>(y);
        if (int32_t xi = isInfinite(x)) {
            bool odd = (n & 1) != 0;
            if (xi > 0) return n < 0 ? 0.0 : INFINITY;
            if (n < 0) return odd ? -0.0 : 0.0;
            return odd ? -INFINITY : INFINITY;
        }
        double result = 1;
        double d = x;
        if (n > 0) {
            for (uint32_t bits = static_cast<uint32_t>(n); bits; bits >>= 1) {
                if (bits & 1) result *= d;
                d *= d;
            }
            return result;
        }
        // |n| as unsigned, so that -2^31 has magnitude 2^31.
        for (uint32_t bits = 0u - static_cast<uint32_t>(n); bits; bits >>= 1) {
            if (bits & 1) {
                result /= d;
                // Underflow: let the accurate routine decide.
                if (result == 0 && d != 0) return std::pow(x, y);
            }
            d *= d;
        }
        return result;
    }
    if (isInfinite(x)) {
        if (y < 0) return 0.0;
        if (y >= 1) return (x < 0 && !isOddInteger(y)) ? INFINITY : x;
        return INFINITY;
    }
    if (x < 0) {
        if (std::floor(y) != y) return NAN;
        if (std::fmod(y, 2.0) != 0) return -std::pow(-x, y);
        x = -x;
    }
    if (x != 0) return std::pow(x, y);
    // Zero base: an odd exponent keeps the sign of -0.
    bool negativeZero = std::signbit(x) && isOddInteger(y);
    if (y > 0) return negativeZero ? -0.0 : 0.0;
    return negativeZero ? -INFINITY : INFINITY;
}

float NumberUtils::pow(float x, float y) {
    return static_cast<float>(pow(static_cast<double>(x), static_cast<double>(y)));
}

double NumberUtils::scaleByPowerOfTen(int32_t n, double x) {
    double factor = 10;
    if (n >= 0) {
        for (uint32_t bits = static_cast<uint32_t>(n); bits; bits >>= 1) {
            if (bits & 1) x *= factor;
            factor *= factor;
        }
    } else {
        for (uint32_t bits = 0u - static_cast<uint32_t>(n); bits; bits >>= 1) {
            if (bits & 1) x /= factor;
            factor *= factor;
        }
    }
    return x;
}

int32_t NumberUtils::takeDigit(double* d) {
    int32_t digit = static_cast<int32_t>(*d);
    *d = (*d - digit) * 10;
    return digit;
}

int32_t NumberUtils::roundToInt(double x) {
    double t = x < 0 ? x - 0.5 : x + 0.5;
    if (!(t > -2147483649.0 && t < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(t);
}

int32_t NumberUtils::nextPowerOfTwo(int32_t n) {
    int32_t p = 2;
    while (p < n) p <<= 1;
    return p;
}

char* NumberUtils::integerToChars(int32_t value, char* buffer, int32_t* length, int32_t radix,
                                  bool isUnsigned) {
    int32_t size = *length;
    if (!isUnsigned && value == INT32_MIN) {
        if (size <= 11) return nullptr;
        std::memcpy(buffer, "-2147483648", 12);
        *length = 11;
        return buffer;
    }
    if (radix < 2 || radix > 36 || size < 2) return nullptr;
    bool negative = !isUnsigned && value < 0;
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int32_t pos = size - 1;
    buffer[pos] = 0;
    do {
        if (pos == 0) return nullptr;
        uint32_t digit = magnitude % static_cast<uint32_t>(radix);
        buffer[--pos] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude);
    if (negative) {
        if (pos == 0) return nullptr;
        buffer[--pos] = '-';
    }
    *length = size - 1 - pos;
    return buffer + pos;
}

} // namespace qvmplus
