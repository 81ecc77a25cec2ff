// Double to text: the shortest, fixed, precision and exponential layouts, and
// the integer part in any radix.
#include <cmath>
#include <cstring>

#include "vm/core/DigitGenerator.h"
#include "vm/core/NumberUtils.h"

namespace qvmplus {

namespace {

// The text under construction; position 0 of the caller's buffer is kept for
// the sign, so the text itself starts at buffer + 1.
struct TextBuilder {
    char* text;
    int32_t length = 0;

    void put(char c) { text[length++] = c; }
    void putZeros(int32_t count) {
        for (int32_t i = 0; i < count; ++i) put('0');
    }
};

char nextChar(DigitGenerator& generator) {
    return generator.finished ? '0' : static_cast<char>('0' + generator.nextDigit());
}

// Adds one to the last digit, carrying left over '9's and the point. False
// when the carry runs off the start of the text.
bool roundUp(TextBuilder& t) {
    for (int32_t i = t.length - 1; i >= 0; --i) {
        char c = t.text[i];
        if (c == '.') continue;
        if (c != '9') {
            t.text[i] = static_cast<char>(c + 1);
            return true;
        }
        t.text[i] = '0';
    }
    return false;
}

void appendExponent(TextBuilder& t, int32_t x, bool zero) {
    if (x == 0) return;
    int32_t leadingZeros = 0;
    while (leadingZeros < t.length && t.text[leadingZeros] == '0') ++leadingZeros;
    if (leadingZeros == t.length) {
        t.put('1');
        ++x;
    } else if (!zero) {
        int32_t last = t.length - 1;
        while (t.text[last] == '0') --last;
        if (last == leadingZeros) {
            x += t.length - 1 - last;
            t.length = last + 1;
        }
    }
    t.put('e');
    if (x >= 1) t.put('+');
    char digits[12];
    int32_t length = sizeof digits;
    const char* p = NumberUtils::integerToChars(x, digits, &length, 10, false);
    for (int32_t i = 0; i < length; ++i) t.put(p[i]);
}

int32_t copyText(char* buffer, const char* text) {
    int32_t length = static_cast<int32_t>(std::strlen(text));
    std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
    return length;
}

// Zero in the precision and exponential modes: "0", "0.00", "0.00e+0".
int32_t zeroText(char* buffer, int32_t mode, int32_t precision) {
    int32_t decimals = mode == NumberUtils::DTOSTR_PRECISION ? precision - 1 : precision;
    int32_t length = 0;
    buffer[length++] = '0';
    if (decimals > 0) {
        buffer[length++] = '.';
        for (int32_t i = 0; i < decimals; ++i) buffer[length++] = '0';
    }
    if (mode == NumberUtils::DTOSTR_EXPONENTIAL) {
        std::memcpy(buffer + length, "e+0", 3);
        length += 3;
    }
    buffer[length] = 0;
    return length;
}

// Helpers of the shortest layout; each returns the position after what it wrote.
char* putDigits(char* out, const char* from, int32_t count) {
    std::memcpy(out, from, static_cast<size_t>(count));
    return out + count;
}

char* putZeros(char* out, int32_t count) {
    std::memset(out, '0', static_cast<size_t>(count));
    return out + count;
}

// Exponents of doubles have at most three digits.
char* putExponent(char* out, int32_t x) {
    *out++ = 'e';
    if (x >= 1) {
        *out++ = '+';
    } else {
        *out++ = '-';
        x = -x;
    }
    if (x >= 100) *out++ = static_cast<char>('0' + x / 100);
    if (x >= 10) *out++ = static_cast<char>('0' + x / 10 % 10);
    *out++ = static_cast<char>('0' + x % 10);
    return out;
}

// The shortest mode's text from its digits: plain from 1e-6 up to 1e21, an
// exponent otherwise, at most `precision` significant digits with one (cut,
// not rounded).
int32_t shortestText(const char* digits, int32_t n, int32_t k, int32_t precision, bool negative,
                     char* buffer) {
    char* out = buffer;
    if (negative) *out++ = '-';
    int32_t e = k - 1;
    if (e >= -6 && e <= -1) {
        if (e < -precision) e = -precision - 1;
        *out++ = '0';
        *out++ = '.';
        out = putZeros(out, -e - 1);
        out = putDigits(out, digits, n);
    } else if (e > 20 || e < -6) {
        int32_t shown = e > 20 && n > precision ? precision : n;
        *out++ = digits[0];
        if (shown > 1) {
            *out++ = '.';
            out = putDigits(out, digits + 1, shown - 1);
        }
        out = putExponent(out, e);
    } else {
        int32_t integerDigits = e + 1;
        int32_t fromDigits = n < integerDigits ? n : integerDigits;
        out = putDigits(out, digits, fromDigits);
        out = putZeros(out, integerDigits - fromDigits);
        if (n > integerDigits) {
            *out++ = '.';
            out = putDigits(out, digits + integerDigits, n - integerDigits);
        }
    }
    *out = 0;
    return static_cast<int32_t>(out - buffer);
}

// The shortest digits from the exact generator, for what the fast path leaves.
__attribute__((noinline)) int32_t exactShortestDigits(double magnitude, char* digits, int32_t* k) {
    DigitGenerator generator(magnitude, false);
    *k = generator.decimalExponent;
    int32_t count = 0;
    while (!generator.finished) digits[count++] = static_cast<char>('0' + generator.nextDigit());
    return count;
}

int32_t formatExact(double magnitude, bool negative, int32_t mode, int32_t precision, char* buffer,
                    ConversionCompat compat);

} // namespace

int32_t NumberUtils::doubleToChars(double value, int32_t mode, int32_t precision, char* buffer,
                                   ConversionCompat compat) {
    // The buffer is sized for these ranges; callers raise their range errors first.
    bool valid =
        mode == 0 || (mode == DTOSTR_PRECISION ? precision >= 1 && precision <= 21
                                               : (mode == DTOSTR_FIXED || mode == DTOSTR_EXPONENTIAL) &&
                                                     precision >= 0 && precision <= 20);
    if (!valid) {
        buffer[0] = 0;
        return -1;
    }
    if (isNaN(value)) return copyText(buffer, "NaN");
    if (int32_t inf = isInfinite(value)) return copyText(buffer, inf > 0 ? "Infinity" : "-Infinity");

    if (mode == 0 && value > -2147483648.0 && value < 2147483648.0) {
        int32_t integer = static_cast<int32_t>(value);
        if (static_cast<double>(integer) == value) {
            int32_t length = kDoubleToStringBufferSize;
            const char* text = integerToChars(integer, buffer, &length, 10, false);
            std::memmove(buffer, text, static_cast<size_t>(length) + 1);
            return length;
        }
    }

    bool negative = value < 0;
    if (value == 0 && (mode == DTOSTR_PRECISION || mode == DTOSTR_EXPONENTIAL)) {
        return zeroText(buffer, mode, precision);
    }
    double magnitude = std::fabs(value);

    if (mode == 0) {
        char digits[32];
        int32_t count = 0, k = 0;
        if (!DigitGenerator::fastShortest(magnitude, digits, &count, &k)) {
            count = exactShortestDigits(magnitude, digits, &k);
        }
        return shortestText(digits, count, k, precision, negative, buffer);
    }
    return formatExact(magnitude, negative, mode, precision, buffer, compat);
}

namespace {

// Fixed, precision and exponential modes. They draw exact digits only as far
// as the layout needs them.
__attribute__((noinline)) int32_t formatExact(double magnitude, bool negative, int32_t mode,
                                              int32_t precision, char* buffer, ConversionCompat compat) {
    constexpr int32_t DTOSTR_FIXED = NumberUtils::DTOSTR_FIXED;
    constexpr int32_t DTOSTR_PRECISION = NumberUtils::DTOSTR_PRECISION;
    constexpr int32_t DTOSTR_EXPONENTIAL = NumberUtils::DTOSTR_EXPONENTIAL;
    const bool zero = magnitude == 0;
    const int32_t p = precision;
    DigitGenerator generator(magnitude, true);
    const int32_t k = generator.decimalExponent;
    int32_t e = k - 1;

    enum class Layout { Fixed, Small, FixedSmall, Exponential } layout;
    int32_t n = 0; // significant digits of the exponential layout
    switch (mode) {
    case DTOSTR_EXPONENTIAL:
        layout = Layout::Exponential;
        n = p + 1;
        break;
    case DTOSTR_PRECISION:
        if (e < 0) {
            layout = Layout::Small;
        } else if (e < p) {
            layout = Layout::Fixed;
        } else {
            layout = Layout::Exponential;
            n = p;
        }
        break;
    default:
        layout = e < 0 ? Layout::FixedSmall : Layout::Fixed;
        break;
    }

    TextBuilder t{buffer + 1};
    // Fixed and precision modes round at the last digit written; the
    // exponential mode cuts.
    bool round = mode != DTOSTR_EXPONENTIAL;
    int32_t suffix = 0; // exponent to append

    switch (layout) {
    case Layout::Fixed: {
        t.put('0');
        int32_t first = generator.nextDigit();
        if (first >= 1) t.put(static_cast<char>('0' + first));
        for (int32_t i = 0; i < e; ++i) t.put(nextChar(generator));
        if (mode == DTOSTR_FIXED) {
            if (p > 0) {
                t.put('.');
                for (int32_t i = 0; i < p; ++i) t.put(nextChar(generator));
            }
        } else if (p - 1 > e) {
            t.put('.');
            for (int32_t i = 0; i < p - 1 - e; ++i) t.put(nextChar(generator));
        }
        break;
    }
    case Layout::Small: {
        t.put('0');
        t.put('0');
        t.put('.');
        t.putZeros(-e - 1);
        int32_t written = 0;
        while (!generator.finished && written < p) {
            t.put(static_cast<char>('0' + generator.nextDigit()));
            ++written;
        }
        t.putZeros(p - written);
        break;
    }
    case Layout::FixedSmall: {
        t.put('0');
        t.put('0');
        t.put('.');
        int32_t z = -k > 0 ? -k : 0;
        if (z > p) z = p;
        t.putZeros(z);
        int32_t rest = p - z;
        for (int32_t i = 0; i < rest; ++i) t.put(nextChar(generator));
        if (compat.fixedSmallRoundsOnlyWithDigits && rest == 0) round = false;
        break;
    }
    case Layout::Exponential: {
        t.put(nextChar(generator));
        if (n > 1) {
            t.put('.');
            for (int32_t i = 0; i < n - 1; ++i) t.put(nextChar(generator));
        }
        suffix = e;
        break;
    }
    }

    if (round && generator.nextDigit() >= 5 && !roundUp(t)) {
        // Only the exponential layout has no guard digit: 9.99 became 0.00,
        // which is 1.00 with the exponent one higher.
        t.text[0] = '1';
        ++suffix;
    }
    appendExponent(t, suffix, zero);

    char* text = t.text;
    int32_t length = t.length;
    if (length > 1 && text[0] == '0' && text[1] != '.') {
        ++text;
        --length;
    }
    if (negative) {
        *--text = '-';
        ++length;
    }
    if (mode == DTOSTR_FIXED && p == 0 && compat.fixedSmallRoundsOnlyWithDigits) {
        if (const void* point = std::memchr(text, '.', static_cast<size_t>(length))) {
            length = static_cast<int32_t>(static_cast<const char*>(point) - text);
        }
    }
    std::memmove(buffer, text, static_cast<size_t>(length));
    buffer[length] = 0;
    return length;
}

} // namespace

int32_t NumberUtils::doubleToRadixChars(double value, int32_t radix, char* buffer) {
    if (radix < 2 || radix > 36) return -1;
    // Not finite: the shortest text ("NaN", "Infinity"), as radix 10 gives.
    if (!std::isfinite(value)) return doubleToChars(value, 0, 15, buffer);
    double magnitude = std::fabs(value);
    if (!(magnitude >= 1)) return copyText(buffer, "0");
    // The digits of the exact integer part: in 64-bit arithmetic when it fits,
    // else by repeated division of the multi-word value.
    char work[kRadixBufferSize];
    int32_t pos = kRadixBufferSize;
    auto digitChar = [](uint32_t digit) {
        return static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    };
    double integral = std::floor(magnitude);
    if (integral < 18446744073709551616.0) {
        uint64_t d = static_cast<uint64_t>(integral);
        do {
            work[--pos] = digitChar(static_cast<uint32_t>(d % static_cast<uint64_t>(radix)));
            d /= static_cast<uint64_t>(radix);
        } while (d);
    } else {
        BigInteger d;
        d.setFromDouble(integral);
        do {
            work[--pos] = digitChar(d.divideBySmall(static_cast<uint32_t>(radix)));
        } while (!d.isZero());
    }
    if (value < 0) work[--pos] = '-';
    int32_t length = kRadixBufferSize - pos;
    std::memcpy(buffer, work + pos, static_cast<size_t>(length));
    buffer[length] = 0;
    return length;
}

} // namespace qvmplus
