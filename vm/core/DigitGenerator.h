// Produces the decimal digits of a non-negative finite double one at a time,
// exactly, with multi-word arithmetic.
//
// Shortest mode stops at the shortest digit string that reads back to the same
// double (its last digit the closer of the two candidates, ties up); values
// below the normal range are treated as 53-bit values, so their texts carry as
// many digits as a normal double's would. Exact mode produces the true decimal
// expansion and stops only when it is exhausted, so that callers that cut and
// round at a digit count round the exact value.
#pragma once

#include <cstdint>

#include "vm/core/BigInteger.h"

namespace qvmplus {

class DigitGenerator {
public:
    DigitGenerator(double value, bool exactDigits);

    // The next digit 0..9, or -1 once the last one has been produced.
    int32_t nextDigit();

    // The shortest-mode digits of a positive normal double in 64-bit
    // arithmetic, when that arithmetic can prove them: the same digits as the
    // generator's, with value = 0.digits * 10^decimalExponent. False (in
    // about one case in two hundred, ties between two candidates among them)
    // when only the exact generator can decide.
    static bool fastShortest(double value, char* digits, int32_t* length, int32_t* decimalExponent);

    double value;
    int32_t exponent;        // value = mantissa * 2^exponent
    uint64_t mantissa;       // 2^52 <= mantissa < 2^53, or 0 for zero
    int32_t significantBits; // 53, or 1 for zero
    // A non-zero value is 0.d1d2d3... * 10^decimalExponent with d1 != 0.
    int32_t decimalExponent;
    bool finished;
    bool lowOk;
    bool highOk;

private:
    bool isHigh() const;
    // With equal gaps mMinus is not kept: it is mPlus.
    const BigInteger& lowerGap() const { return equalGaps_ ? mPlus : mMinus; }
    void multiplyStateBy(uint32_t factor);

    bool equalGaps_;

    // Before each digit r / s lies in [0, 10); mPlus and mMinus are the half
    // gaps to the neighbouring doubles in the same unit (zero in exact mode).
    BigInteger r;
    BigInteger s;
    BigInteger mPlus;
    BigInteger mMinus;
};

} // namespace qvmplus
