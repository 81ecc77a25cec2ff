// Number services of the VM: classification and rounding of doubles, the
// script power function, integer formatting, and the exact conversions between
// doubles and text. The conversions work on plain code-unit buffers (8-bit
// Latin-1 or 16-bit UTF-16 text, as a String holds it) and plain character
// buffers, so that the String forms are thin wrappers over them.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace qvmplus {

class String;
class StringCore;

// The two content-version switches of the conversions. Both are on for
// current content; the core derives them from its compatibility flags.
struct ConversionCompat {
    // Off for content version 1 and below: a decimal parse collects digits and
    // points up to the end of the text ("1.2.3" reads as 12.3).
    bool decimalParseEndsAtNumber = true;
    // Off for content version 5 and below: toFixed of a value below 10^-P
    // rounds by its first significant digit, and P = 0 keeps a trailing '.'.
    bool fixedSmallRoundsOnlyWithDigits = true;

    static ConversionCompat forContentVersion(int32_t version) {
        return ConversionCompat{version > 1, version > 5};
    }
};

class NumberUtils {
public:
    // Modes of doubleToChars; 0 is the shortest text.
    static constexpr int32_t DTOSTR_FIXED = 1;
    static constexpr int32_t DTOSTR_PRECISION = 2;
    static constexpr int32_t DTOSTR_EXPONENTIAL = 3;

    // Room every mode and precision of the callers' ranges needs, terminator included.
    static constexpr int32_t kDoubleToStringBufferSize = 380;
    // Room for the 1,024 radix-2 digits of the largest double, a sign and the terminator.
    static constexpr int32_t kRadixBufferSize = 1028;

    // ---- Classification
    static bool isNaN(double x) { return x != x; }
    static bool isNaN(float x) { return x != x; }
    // +1 for +Infinity, -1 for -Infinity, 0 otherwise.
    static int32_t isInfinite(double x) { return x == HUGE_VAL ? 1 : x == -HUGE_VAL ? -1 : 0; }
    static int32_t isInfinite(float x) { return isInfinite(static_cast<double>(x)); }
    static bool isNegativeZero(double x);
    static bool isNegativeZero(float x);
    static bool numbersEqual(double a, double b) { return a == b; }
    // A NaN operand is returned (the first if both); -0 counts below +0.
    static float minFloat(float a, float b);
    static float maxFloat(float a, float b);

    // ---- Arithmetic
    // Toward zero; NaN gives 0, infinities and zeros are kept.
    static double toIntegral(double x);
    static double pow(double x, double y);
    static float pow(float x, float y);
    // x * 10^n by binary powering.
    static double scaleByPowerOfTen(int32_t n, double x);
    // Returns the integer part of *d and replaces *d by its fraction times 10.
    static int32_t takeDigit(double* d);
    // Halves round away from zero. NaN and values outside the 32-bit range
    // give -2147483648, as the machine's conversion does.
    static int32_t roundToInt(double x);
    // Smallest power of two >= n and >= 2 (n <= 2^30).
    static int32_t nextPowerOfTwo(int32_t n);

    // ---- Integer formatting
    // Writes value in radix 2..36 (lower-case letters) ending at the last
    // position of buffer[0 .. *length) with a terminator there; returns the
    // first character and stores the text length in *length. Null for a bad
    // radix or a buffer too small. isUnsigned reads value as unsigned 32-bit.
    static char* integerToChars(int32_t value, char* buffer, int32_t* length, int32_t radix, bool isUnsigned);

    // ---- Double to text
    // Writes the text of value in the given mode into buffer (at least
    // kDoubleToStringBufferSize characters), NUL-terminated; returns its length.
    // Precision: 15 in mode 0 (the most significant digits an exponent form
    // shows); 0..20 for DTOSTR_FIXED and DTOSTR_EXPONENTIAL, 1..21 for
    // DTOSTR_PRECISION. Another mode or precision gives -1 and an empty text.
    static int32_t doubleToChars(double value, int32_t mode, int32_t precision, char* buffer,
                                 ConversionCompat compat = {});
    // The exact digits of the integer part of value in radix 2..36 (the
    // fraction is dropped; NaN and the infinities give their shortest texts)
    // into buffer (at least kRadixBufferSize characters); returns the length,
    // or -1 for a bad radix.
    static int32_t doubleToRadixChars(double value, int32_t radix, char* buffer);

    // ---- The same as Strings of a core
    // "Infinity", "-Infinity" and "NaN" are views of static text; every other
    // result is a new (or shared) 8-bit string. Mode and precision as for
    // doubleToChars: another one gives null.
    static String* doubleToString(StringCore* core, double value, int32_t mode, int32_t precision,
                                  ConversionCompat compat = {});
    // Null for a radix outside 2..36.
    static String* doubleToRadixString(StringCore* core, double value, int32_t radix);
    static String* integerToDecimalString(StringCore* core, int32_t value, bool isUnsigned);
    // Null for a radix outside 2..36.
    static String* formatInteger(StringCore* core, int32_t value, int32_t radix, bool isUnsigned);

    // ---- Text to double
    // Decimal text: sign, digits, fraction, exponent, or "Infinity". Strict:
    // only white space may follow. False when the text is not a number.
    // Every digit string is correctly rounded, whatever its length.
    static bool stringToDouble(std::string_view latin1, double* out, bool strict,
                               ConversionCompat compat = {});
    static bool stringToDouble(std::u16string_view units, double* out, bool strict,
                               ConversionCompat compat = {});
    // An integer in radix 2..36; radix 0 means 10, or 16 after a "0x" prefix.
    // NaN when there is no number.
    static double parseIntegral(std::string_view latin1, int32_t radix, bool strict);
    static double parseIntegral(std::u16string_view units, int32_t radix, bool strict);
    // The conversion of a String to a Number.
    static double toNumber(std::string_view latin1, ConversionCompat compat = {});
    static double toNumber(std::u16string_view units, ConversionCompat compat = {});
    // Skips a '-' (setting *negative) or '+' at index; returns the new index.
    static int32_t readSign(std::string_view latin1, int32_t index, bool* negative);
    static int32_t readSign(std::u16string_view units, int32_t index, bool* negative);

    // The white space skipped around numbers.
    static bool isWhitespace(uint32_t unit);
};

} // namespace qvmplus
