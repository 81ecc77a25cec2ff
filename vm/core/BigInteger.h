// Fixed-capacity multi-word unsigned integers for exact number/text conversion.
// A BigInteger is a plain value on the stack: no operation allocates. The
// capacity covers every value the conversions build (the digit generator stays
// near 40 words, the decimal parser below 125); an operation whose result
// would not fit stops the process instead of writing past the words.
#pragma once

#include <cstdint>

namespace qvmplus {

class BigInteger {
public:
    static constexpr int32_t kMaxWords = 160;

    // Least significant word first; numWords >= 1 and the top word is non-zero
    // unless the value is the single word 0.
    uint32_t words[kMaxWords];
    int32_t numWords;

    BigInteger() : numWords(1) { words[0] = 0; }

    void setFromInteger(uint64_t value);
    // The non-negative integral double x, exactly.
    void setFromDouble(double x);
    // this = 10^power (power >= 0).
    void setPowerOfTen(int32_t power);
    // Copies `count` words of src starting at word `first`.
    void copyFrom(const BigInteger& src, int32_t first, int32_t count);

    bool isZero() const { return numWords == 1 && words[0] == 0; }

    // -1, 0 or 1.
    static int32_t compare(const BigInteger& a, const BigInteger& b);

    // In place: this = this * factor + addend.
    void multiplyAndAdd(uint32_t factor, uint32_t addend);
    // In place: this = this * 10^power (power >= 0).
    void multiplyByPowerOfTen(int32_t power);
    // In place: this = this * 2^bits.
    void shiftLeftInPlace(int32_t bits);

    // result = a * b; result must not be a or b.
    static void multiply(const BigInteger& a, const BigInteger& b, BigInteger& result);
    // dst = src * 2^n; dst must not be src.
    static void shiftLeft(const BigInteger& src, int32_t n, BigInteger& dst);
    // dst = floor(src / 2^n); dst must not be src.
    static void shiftRight(const BigInteger& src, int32_t n, BigInteger& dst);
    // add: result = a + b; otherwise result = |a - b|. result must be neither.
    static void addOrSubtract(const BigInteger& a, const BigInteger& b, bool add, BigInteger& result);

    // Leaves this mod divisor in place and returns floor(this / divisor), for
    // quotients below 2^32 (the digit generator's are below 10).
    uint32_t divideInPlace(const BigInteger& divisor);

    // In place: this = floor(this / divisor); returns the remainder.
    uint32_t divideBySmall(uint32_t divisor);

    // The nearest double, ties to even (every word takes part in the rounding).
    double toDouble() const;
    // Index of the highest set bit; 0 for 0 and 1.
    int32_t log2() const;

private:
    void trim();
    void setNumWords(int32_t count);
    void subtractInPlace(const BigInteger& smaller);
};

} // namespace qvmplus
