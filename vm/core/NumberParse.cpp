// Text to double: the decimal parser with correct rounding for digit strings
// of any length, and the integer parser for radix 2..36.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "vm/core/BigInteger.h"
#include "vm/core/NumberUtils.h"

namespace qvmplus {

bool NumberUtils::isWhitespace(uint32_t u) {
    if (u <= 32) return u == 32 || (u >= 9 && u <= 13);
    return (u >= 0x2000 && u <= 0x200B) || u == 0x2028 || u == 0x2029 || u == 0x205F || u == 0x3000;
}

namespace {

// Significant digits kept exactly. A halfway point between two doubles has
// at most 767 significant digits, so digits beyond this many only matter
// through whether any of them is non-zero.
constexpr int32_t kMaxDigits = 800;

const double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The significant digits of a decimal number: value = digits * 10^power.
struct Decimal {
    uint8_t digits[kMaxDigits + 1];
    int32_t count = 0;
    int64_t power = 0;
};

// Powers of ten in extended precision for the first approximation.
struct ExtendedPowers {
    static constexpr int32_t kMin = -420;
    static constexpr int32_t kMax = 330;
    long double values[kMax - kMin + 1];
    ExtendedPowers() {
        for (int32_t i = kMin; i <= kMax; ++i) values[i - kMin] = powl(10.0L, static_cast<long double>(i));
    }
    long double at(int32_t power) const { return values[power - kMin]; }
};

const ExtendedPowers& extendedPowers() {
    static const ExtendedPowers powers;
    return powers;
}

// The integer m and exponent e with x = m * 2^e for a finite x >= 0.
void decompose(double x, uint64_t* m, int32_t* e) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int32_t biased = static_cast<int32_t>(bits >> 52);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0) {
        *m = fraction;
        *e = -1074;
    } else {
        *m = fraction | (uint64_t{1} << 52);
        *e = biased - 1075;
    }
}

// Compares digits * 10^power with the midpoint of lo and hi (hi may be
// +Infinity, standing for 2^1024).
int32_t compareWithMidpoint(const BigInteger& digits, int32_t power, double lo, double hi) {
    uint64_t mLo, mHi;
    int32_t eLo, eHi;
    decompose(lo, &mLo, &eLo);
    if (std::isinf(hi)) {
        mHi = uint64_t{1} << 52;
        eHi = 1024 - 52;
    } else {
        decompose(hi, &mHi, &eHi);
    }
    int32_t eMin = eLo < eHi ? eLo : eHi;
    // 2 * midpoint = mLo * 2^(eLo - eMin) + mHi * 2^(eHi - eMin), times 2^eMin.
    BigInteger a, b, twiceMid;
    a.setFromInteger(mLo);
    a.shiftLeftInPlace(eLo - eMin);
    b.setFromInteger(mHi);
    b.shiftLeftInPlace(eHi - eMin);
    BigInteger::addOrSubtract(a, b, true, twiceMid);
    int32_t binary = eMin - 1;

    BigInteger left, right;
    left.copyFrom(digits, 0, digits.numWords);
    right.copyFrom(twiceMid, 0, twiceMid.numWords);
    if (power >= 0) {
        left.multiplyByPowerOfTen(power);
    } else {
        right.multiplyByPowerOfTen(-power);
    }
    if (binary >= 0) {
        right.shiftLeftInPlace(binary);
    } else {
        left.shiftLeftInPlace(-binary);
    }
    return BigInteger::compare(left, right);
}

bool mantissaOdd(double x) {
    uint64_t m;
    int32_t e;
    decompose(x, &m, &e);
    return (m & 1) != 0;
}

// The double nearest to digits * 10^power, ties to even, starting from an
// approximation within a few units in the last place.
double refine(const Decimal& d, double approximation) {
    BigInteger digits;
    for (int32_t i = 0; i < d.count; ++i) digits.multiplyAndAdd(10, d.digits[i]);
    int32_t power = static_cast<int32_t>(d.power);
    double b = approximation;
    if (!(b <= DBL_MAX)) b = DBL_MAX;
    if (b < 0) b = 0;
    for (;;) {
        double up = std::nextafter(b, INFINITY);
        int32_t c = compareWithMidpoint(digits, power, b, up);
        if (c > 0 || (c == 0 && mantissaOdd(b))) {
            if (std::isinf(up)) return up;
            b = up;
            continue;
        }
        if (b > 0) {
            double down = std::nextafter(b, 0.0);
            int32_t c2 = compareWithMidpoint(digits, power, down, b);
            if (c2 < 0 || (c2 == 0 && mantissaOdd(b))) {
                b = down;
                continue;
            }
        }
        return b;
    }
}

double decimalToDouble(const Decimal& d) {
    if (d.count == 0) return 0;
    int64_t magnitude = d.count + d.power; // value < 10^magnitude
    if (magnitude > 310) return INFINITY;
    if (magnitude < -324) return 0;
    int32_t power = static_cast<int32_t>(d.power);

    if (d.count <= 15) {
        double m = 0;
        for (int32_t i = 0; i < d.count; ++i) m = m * 10 + d.digits[i];
        if (power >= 0 && power <= 22) return m * kExactPowers[power];
        if (power < 0 && power >= -22) return m / kExactPowers[-power];
        // m * 10^(power - 22) is still an exact integer below 10^15.
        if (power > 22 && power <= 22 + 15 - d.count) {
            return (m * kExactPowers[power - 22]) * kExactPowers[22];
        }
    }

    // First approximation from the leading 19 digits in extended precision;
    // accepted when it lies clearly away from a rounding boundary.
    int32_t leading = d.count < 19 ? d.count : 19;
    uint64_t m19 = 0;
    for (int32_t i = 0; i < leading; ++i) m19 = m19 * 10 + d.digits[i];
    int32_t scale = power + (d.count - leading);
    long double approx = static_cast<long double>(m19) * extendedPowers().at(scale);
    int binaryExponent = 0;
    long double fraction = frexpl(approx, &binaryExponent);
    if (binaryExponent > -1021 && binaryExponent < 1024) {
        uint64_t bits = static_cast<uint64_t>(ldexpl(fraction, 64));
        int32_t low = static_cast<int32_t>(bits & 0x7FF);
        int32_t margin = d.count > leading ? 48 : 8;
        if (low - 0x400 > margin || 0x400 - low > margin) return static_cast<double>(approx);
    }
    return refine(d, static_cast<double>(approx));
}

template <typename Unit>
struct Text {
    const Unit* units;
    int32_t length;

    uint32_t at(int32_t i) const { return static_cast<uint32_t>(units[i]); }
    int32_t skipWhitespace(int32_t i) const {
        while (i < length && NumberUtils::isWhitespace(at(i))) ++i;
        return i;
    }
    static bool isDigit(uint32_t u) { return u >= '0' && u <= '9'; }
};

template <typename Unit>
bool parseDecimal(Text<Unit> text, double* out, bool strict, ConversionCompat compat) {
    // A code unit 0 ends the text for a decimal parse.
    for (int32_t i = 0; i < text.length; ++i) {
        if (text.at(i) == 0) {
            text.length = i;
            break;
        }
    }
    int32_t i = text.skipWhitespace(0);
    if (i == text.length) {
        *out = 0;
        return strict;
    }
    bool negative = false;
    if (text.at(i) == '-' || text.at(i) == '+') {
        negative = text.at(i) == '-';
        ++i;
    }
    int32_t firstDigit = i;
    int32_t digitCount = 0;
    while (i < text.length && Text<Unit>::isDigit(text.at(i))) ++i, ++digitCount;
    if (i < text.length && text.at(i) == '.') {
        ++i;
        while (i < text.length && Text<Unit>::isDigit(text.at(i))) ++i, ++digitCount;
    }
    int64_t exponent = 0;
    if (i < text.length && (text.at(i) == 'e' || text.at(i) == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.length && (text.at(i) == '-' || text.at(i) == '+')) {
            negativeExponent = text.at(i) == '-';
            ++i;
            if (i == text.length) return false;
        }
        // Saturates far beyond any exponent that still matters.
        while (i < text.length && Text<Unit>::isDigit(text.at(i))) {
            if (exponent < 1000000000) exponent = exponent * 10 + (text.at(i) - '0');
            ++i;
        }
        if (negativeExponent) exponent = -exponent;
    }
    int32_t stop = text.skipWhitespace(i);

    if (digitCount > 0) {
        if (strict && stop != text.length) return false;
        if (!compat.decimalParseEndsAtNumber) stop = text.length;
        Decimal d;
        int64_t fractionDigits = 0;
        bool seenPoint = false;
        int64_t dropped = 0;
        bool droppedNonZero = false;
        for (int32_t j = firstDigit; j < stop; ++j) {
            uint32_t u = text.at(j);
            if (u == '.') {
                fractionDigits = 0;
                seenPoint = true;
                continue;
            }
            if (!Text<Unit>::isDigit(u)) break;
            if (seenPoint) ++fractionDigits;
            uint8_t digit = static_cast<uint8_t>(u - '0');
            if (d.count == 0 && digit == 0) continue;
            if (d.count < kMaxDigits) {
                d.digits[d.count++] = digit;
            } else {
                ++dropped;
                droppedNonZero |= digit != 0;
            }
        }
        while (!droppedNonZero && d.count > 0 && d.digits[d.count - 1] == 0) {
            --d.count;
            ++dropped;
        }
        d.power = exponent - fractionDigits + dropped;
        if (droppedNonZero) {
            // Stands for the dropped digits: above the kept ones, below the next step.
            d.digits[d.count++] = 1;
            --d.power;
        }
        double value = decimalToDouble(d);
        *out = negative ? -value : value;
        return true;
    }

    // No digits: the text after the sign (and any white space) must be "Infinity".
    stop = text.skipWhitespace(firstDigit);
    static const char kInfinity[] = "Infinity";
    for (int32_t j = 0; j < 8; ++j) {
        if (stop + j >= text.length || text.at(stop + j) != static_cast<uint32_t>(kInfinity[j])) return false;
    }
    int32_t after = stop + 8;
    if (after < text.length && !NumberUtils::isWhitespace(text.at(after))) return false;
    *out = negative ? -INFINITY : INFINITY;
    return true;
}

int32_t digitValue(uint32_t u) {
    if (u >= '0' && u <= '9') return static_cast<int32_t>(u - '0');
    if (u >= 'a' && u <= 'z') return static_cast<int32_t>(u - 'a' + 10);
    if (u >= 'A' && u <= 'Z') return static_cast<int32_t>(u - 'A' + 10);
    return 99;
}

// The digit string [start, end) in radix 2^bitsPerDigit, rounded to the
// nearest double, ties to even.
template <typename Unit>
double exactPowerOfTwoRadix(Text<Unit> text, int32_t start, int32_t end, int32_t bitsPerDigit) {
    while (start < end && text.at(start) == '0') ++start;
    uint64_t mantissa = 0; // the first 64 significant bits
    int32_t bits = 0;      // significant bits in mantissa
    int64_t extraBits = 0; // bits beyond those
    bool sticky = false;
    for (int32_t i = start; i < end; ++i) {
        uint32_t digit = static_cast<uint32_t>(digitValue(text.at(i)));
        for (int32_t b = bitsPerDigit - 1; b >= 0; --b) {
            uint32_t bit = (digit >> b) & 1;
            if (bits == 0 && bit == 0) continue;
            if (bits < 64) {
                mantissa = (mantissa << 1) | bit;
                ++bits;
            } else {
                ++extraBits;
                sticky |= bit != 0;
            }
        }
    }
    int32_t drop = bits - 53;
    if (drop > 0) {
        uint64_t rest = mantissa & ((uint64_t{1} << drop) - 1);
        uint64_t half = uint64_t{1} << (drop - 1);
        mantissa >>= drop;
        if (rest > half || (rest == half && (sticky || (mantissa & 1)))) ++mantissa;
    } else {
        drop = 0;
    }
    int64_t shift = drop + extraBits;
    if (shift > 2000) return INFINITY;
    return std::ldexp(static_cast<double>(mantissa), static_cast<int>(shift));
}

template <typename Unit>
double parseInteger(Text<Unit> text, int32_t radix, bool strict) {
    int32_t i = text.skipWhitespace(0);
    bool negative = false;
    if (i < text.length && (text.at(i) == '-' || text.at(i) == '+')) {
        negative = text.at(i) == '-';
        ++i;
    }
    if (text.length - i >= 2 && text.at(i) == '0' && (text.at(i + 1) == 'x' || text.at(i + 1) == 'X')) {
        if (radix == 0 || radix == 16) {
            i += 2;
            radix = 16;
        }
    } else if (radix == 0) {
        radix = 10;
    }
    if (radix == 0) radix = 10;
    if (radix < 2 || radix > 36 || i == text.length) return NAN;
    int32_t start = i;
    double sum = 0;
    while (i < text.length) {
        int32_t digit = digitValue(text.at(i));
        if (digit >= radix) break;
        sum = sum * radix + digit;
        ++i;
    }
    int32_t end = i;
    i = text.skipWhitespace(i);
    if (strict && i != text.length) return NAN;
    if (end == start) return NAN;
    if (sum >= 9007199254740992.0 && (radix & (radix - 1)) == 0) {
        sum = exactPowerOfTwoRadix(text, start, end, __builtin_ctz(static_cast<unsigned>(radix)));
    }
    return negative ? -sum : sum;
}

template <typename Unit>
int32_t readSignAt(Text<Unit> text, int32_t index, bool* negative) {
    if (index >= 0 && index < text.length) {
        if (text.at(index) == '-') {
            *negative = true;
            return index + 1;
        }
        if (text.at(index) == '+') return index + 1;
    }
    return index;
}

template <typename Unit>
double toNumberOf(Text<Unit> text, ConversionCompat compat) {
    if (text.length == 0) return 0;
    double value;
    if (parseDecimal(text, &value, true, compat)) return value;
    return parseInteger(text, 0, true);
}

Text<uint8_t> view(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size())};
}
Text<char16_t> view(std::u16string_view s) {
    return {s.data(), static_cast<int32_t>(s.size())};
}

} // namespace

bool NumberUtils::stringToDouble(std::string_view s, double* out, bool strict, ConversionCompat compat) {
    return parseDecimal(view(s), out, strict, compat);
}
bool NumberUtils::stringToDouble(std::u16string_view s, double* out, bool strict, ConversionCompat compat) {
    return parseDecimal(view(s), out, strict, compat);
}
double NumberUtils::parseIntegral(std::string_view s, int32_t radix, bool strict) {
    return parseInteger(view(s), radix, strict);
}
double NumberUtils::parseIntegral(std::u16string_view s, int32_t radix, bool strict) {
    return parseInteger(view(s), radix, strict);
}
double NumberUtils::toNumber(std::string_view s, ConversionCompat compat) {
    return toNumberOf(view(s), compat);
}
double NumberUtils::toNumber(std::u16string_view s, ConversionCompat compat) {
    return toNumberOf(view(s), compat);
}
int32_t NumberUtils::readSign(std::string_view s, int32_t index, bool* negative) {
    return readSignAt(view(s), index, negative);
}
int32_t NumberUtils::readSign(std::u16string_view s, int32_t index, bool* negative) {
    return readSignAt(view(s), index, negative);
}

} // namespace qvmplus
