#include "player/legacy/LegacyConversions.h"

#include <cmath>
#include <cstring>

namespace player {

namespace {

bool isBlank(char16_t c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

int32_t digitValue36(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

template <typename Char>
bool parseInt(const Char* text, int32_t length, int32_t* out, int32_t radix, bool whole) {
    if (radix < 2 || radix > 36) return false;
    int32_t i = 0;
    while (i < length && isBlank(char16_t(text[i]))) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= length) return false;
    // Unsigned, so that an overflow wraps modulo 2^32 instead of being
    // undefined.
    uint32_t value = 0;
    bool digits = false;
    for (; i < length; ++i) {
        const int32_t d = digitValue36(char16_t(text[i]));
        if (d >= radix) break;
        value = value * uint32_t(radix) + uint32_t(d);
        digits = true;
    }
    if (i < length && whole) return false;
    if (!digits) return false;
    *out = int32_t(negative ? 0u - value : value);
    return true;
}

template <typename Char>
bool parseNumber(const Char* text, int32_t length, double* out, bool whole) {
    int32_t i = 0;
    while (i < length && isBlank(char16_t(text[i]))) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const int32_t start = i;
    int32_t integerDigits = 0, fractionDigits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) ++integerDigits;
    const int32_t integerEnd = i;
    if (i < length && text[i] == '.') {
        ++i;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) ++fractionDigits;
    }
    const int32_t digitsEnd = i;
    int64_t exponent = 0;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < length && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        if (minus) exponent = -exponent;
    }
    if (integerDigits + fractionDigits == 0) return false;
    if (whole && i != length) return false;
    int64_t k = integerDigits - 1 + exponent;
    double value = 0;
    for (int32_t j = start; j < digitsEnd; ++j) {
        if (j == integerEnd) continue; // the point
        const int32_t digit = text[j] - '0';
        if (digit && k > -100000 && k < 100000) value += powerOfTen(double(digit), int32_t(k));
        --k;
    }
    *out = negative ? -value : value;
    return true;
}

} // namespace

double powerOfTen(double x, int32_t n) {
    double power = 10.0;
    uint32_t bits = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    while (bits) {
        if (bits & 1) x = n < 0 ? x / power : x * power;
        bits >>= 1;
        if (bits) power *= power;
    }
    return x;
}

int32_t doubleToInt32(double x) {
    if (!std::isfinite(x)) return 0;
    const double t = std::trunc(x);
    if (t >= -2147483648.0 && t <= 2147483647.0) return int32_t(t);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return int32_t(uint32_t(m));
}

uint32_t atomToUint32(double x) {
    if (!std::isfinite(x)) return 0;
    double t = std::floor(std::fabs(x));
    if (x < 0) t = -t;
    if (std::fabs(t) > 4294967295.0) t = std::fmod(t, 4294967296.0);
    if (t < 0) t += 4294967296.0;
    return uint32_t(t);
}

std::optional<std::string> intToText(int32_t value, int32_t radix) {
    if (radix < 2 || radix > 36) return std::nullopt;
    char digits[40];
    int n = 0;
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        const uint32_t d = magnitude % uint32_t(radix);
        digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= uint32_t(radix);
    } while (magnitude);
    std::string text = value < 0 ? "-" : "";
    while (n) text.push_back(digits[--n]);
    return text;
}

bool intToText16(int32_t value, char16_t* buffer, int32_t radix) {
    const std::optional<std::string> text = intToText(value, radix);
    if (!text) return false;
    for (size_t i = 0; i < text->size(); ++i) buffer[i] = char16_t((*text)[i]);
    buffer[text->size()] = 0;
    return true;
}

bool parseIntText(const char* text, int32_t* out, int32_t radix, bool whole) {
    return text && parseInt(text, int32_t(std::strlen(text)), out, radix, whole);
}

bool parseIntText16(const char16_t* text, int32_t length, int32_t* out, int32_t radix, bool whole) {
    return text && parseInt(text, length, out, radix, whole);
}

bool parseNumberText(const char* text, double* out, bool whole) {
    return text && parseNumber(text, int32_t(std::strlen(text)), out, whole);
}

bool parseNumberText16(const char16_t* text, int32_t length, double* out, bool whole) {
    return text && parseNumber(text, length, out, whole);
}

std::string numberToText(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    // Integers of 32 bits (the most negative one excepted) as integers.
    if (x > -2147483648.0 && x < 2147483648.0 && std::trunc(x) == x) return *intToText(int32_t(x), 10);

    std::string buffer;
    if (x < 0) {
        buffer.push_back('-');
        x = -x;
    }
    int exponent2 = 0;
    std::frexp(x, &exponent2);
    const double estimate = double(exponent2 - 1) * 0.301029995663981;
    int32_t p = int32_t(estimate < 0 ? -std::floor(-estimate + 0.5) : std::floor(estimate + 0.5));
    double d = powerOfTen(x, -p);
    if (std::trunc(d) == 0) {
        d = powerOfTen(x, 1 - p);
        p -= 1;
    }
    if (std::trunc(d) > 9) {
        d = powerOfTen(x, -p - 1);
        p += 1;
    }
    auto nextDigit = [&d]() {
        double digit = std::trunc(d);
        if (!(digit >= 0)) digit = 0;
        if (digit > 9) digit = 9;
        d = (d - digit) * 10;
        return char('0' + int(digit));
    };

    const bool placeholder = p < 15;
    const size_t start = buffer.size();
    if (placeholder) buffer.push_back('0');
    bool exponent = false;
    if (p >= 0 && p <= 14) {
        const char first = nextDigit();
        if (first != '0') buffer.push_back(first);
        for (int32_t i = 0; i < p; ++i) buffer.push_back(nextDigit());
        buffer.push_back('.');
        for (int32_t i = 0; i < 14 - p; ++i) buffer.push_back(nextDigit());
    } else if (p >= -5 && p <= -1) {
        buffer += "0.";
        for (int32_t i = 0; i < -p - 1; ++i) buffer.push_back('0');
        for (int32_t i = 0; i < 15; ++i) buffer.push_back(nextDigit());
    } else {
        buffer.push_back(nextDigit());
        buffer.push_back('.');
        for (int32_t i = 0; i < 14; ++i) buffer.push_back(nextDigit());
        exponent = true;
    }
    if (std::trunc(d) > 4) {
        for (size_t i = buffer.size(); i-- > 0;) {
            char& c = buffer[i];
            if (c == '.' || c == '-') continue;
            if (c == '9') {
                c = '0';
                continue;
            }
            ++c;
            break;
        }
    }
    while (!buffer.empty() && buffer.back() == '0' && buffer.find('.') != std::string::npos)
        buffer.pop_back();
    if (!buffer.empty() && buffer.back() == '.') buffer.pop_back();
    if (exponent) {
        // The mantissa without the placeholder when it kept its zero.
        std::string mantissa = buffer.substr(start);
        if (placeholder && !mantissa.empty() && mantissa[0] == '0') mantissa.erase(0, 1);
        if (mantissa.find_first_not_of("0.") == std::string::npos) {
            mantissa = "1";
            p += 1;
        } else if (placeholder && buffer[start] != '0') {
            // A carry into the placeholder: ten times the old exponent.
            mantissa = "1";
            p += 1;
        }
        buffer.resize(start);
        buffer += mantissa;
        buffer.push_back('e');
        if (p > 0) buffer.push_back('+');
        buffer += *intToText(p, 10);
        return buffer;
    }
    if (buffer.size() > start + 1 && buffer[start] == '0' && buffer[start + 1] != '.') buffer.erase(start, 1);
    return buffer;
}

int32_t numberToText16(double x, char16_t* buffer) {
    const std::string text = numberToText(x);
    const int32_t n = int32_t(text.size()) < kNumberTextCapacity ? int32_t(text.size()) : kNumberTextCapacity;
    for (int32_t i = 0; i < n; ++i) buffer[i] = char16_t(text[i]);
    return n;
}

} // namespace player
