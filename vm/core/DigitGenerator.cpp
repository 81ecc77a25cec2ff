#include "vm/core/DigitGenerator.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qvmplus {

DigitGenerator::DigitGenerator(double v, bool exactDigits) : value(v), finished(false) {
    int frexpExponent = 0;
    double fraction = std::frexp(v, &frexpExponent);
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent = frexpExponent - 53;
    significantBits = mantissa ? 64 - __builtin_clzll(mantissa) : 1;
    lowOk = highOk = exactDigits || (mantissa & 1) == 0;

    bool unequalGaps = mantissa == (uint64_t{1} << 52);
    BigInteger m;
    m.setFromInteger(mantissa);
    if (exponent >= 0) {
        BigInteger::shiftLeft(m, exponent + (unequalGaps ? 2 : 1), r);
        s.setFromInteger(unequalGaps ? 4 : 2);
        mPlus.setFromInteger(1);
        mPlus.shiftLeftInPlace(exponent + (unequalGaps ? 1 : 0));
        mMinus.setFromInteger(1);
        mMinus.shiftLeftInPlace(exponent);
    } else {
        BigInteger::shiftLeft(m, unequalGaps ? 2 : 1, r);
        s.setFromInteger(1);
        s.shiftLeftInPlace((unequalGaps ? 2 : 1) - exponent);
        mPlus.setFromInteger(unequalGaps ? 2 : 1);
        mMinus.setFromInteger(1);
    }
    if (exactDigits) {
        mPlus.setFromInteger(0);
        mMinus.setFromInteger(0);
    }
    equalGaps_ = exactDigits || !unequalGaps;

    // Estimate of the decimal exponent, possibly one too low.
    int32_t k =
        static_cast<int32_t>(std::ceil((exponent + significantBits - 1) * 0.3010299956639812 - 1e-10));
    if (k < 0) {
        BigInteger power;
        power.setPowerOfTen(-k);
        BigInteger t;
        BigInteger::multiply(r, power, t);
        r.copyFrom(t, 0, t.numWords);
        BigInteger::multiply(mPlus, power, t);
        mPlus.copyFrom(t, 0, t.numWords);
        if (!equalGaps_) {
            BigInteger::multiply(mMinus, power, t);
            mMinus.copyFrom(t, 0, t.numWords);
        }
    } else if (k > 0) {
        s.multiplyByPowerOfTen(k);
    }
    if (isHigh()) {
        ++k;
    } else {
        multiplyStateBy(10);
    }
    decimalExponent = k;

    // Drop the powers of two that all four share (the scaling above brings in
    // many), so that the values need fewer words.
    auto trailingZeros = [](const BigInteger& b) {
        if (b.isZero()) return INT32_MAX;
        int32_t i = 0;
        while (b.words[i] == 0) ++i;
        return i * 32 + __builtin_ctz(b.words[i]);
    };
    int32_t common = std::min({trailingZeros(r), trailingZeros(s), trailingZeros(mPlus),
                               equalGaps_ ? INT32_MAX : trailingZeros(mMinus)});
    if (common > 0) {
        BigInteger t;
        for (BigInteger* b : {&r, &s, &mPlus, &mMinus}) {
            if (b == &mMinus && equalGaps_) continue;
            BigInteger::shiftRight(*b, common, t);
            b->copyFrom(t, 0, t.numWords);
        }
    }

    // Scale everything so that the top word of s has its top bit set, which
    // keeps the quotient estimate of each digit within two of the digit.
    int32_t shift = 31 - (s.log2() & 31);
    r.shiftLeftInPlace(shift);
    s.shiftLeftInPlace(shift);
    mPlus.shiftLeftInPlace(shift);
    if (!equalGaps_) mMinus.shiftLeftInPlace(shift);
}

void DigitGenerator::multiplyStateBy(uint32_t factor) {
    r.multiplyAndAdd(factor, 0);
    mPlus.multiplyAndAdd(factor, 0);
    if (!equalGaps_) mMinus.multiplyAndAdd(factor, 0);
}

bool DigitGenerator::isHigh() const {
    BigInteger sum;
    BigInteger::addOrSubtract(r, mPlus, true, sum);
    int32_t order = BigInteger::compare(sum, s);
    return highOk ? order >= 0 : order > 0;
}

int32_t DigitGenerator::nextDigit() {
    if (finished) return -1;
    int32_t digit = static_cast<int32_t>(r.divideInPlace(s));
    if (digit >= 10) digit = 0;
    int32_t lowOrder = BigInteger::compare(r, lowerGap());
    bool low = lowOk ? lowOrder <= 0 : lowOrder < 0;
    bool high = isHigh();
    if (!low && !high) {
        multiplyStateBy(10);
        return digit;
    }
    finished = true;
    if (low && high) {
        BigInteger twice;
        BigInteger::shiftLeft(r, 1, twice);
        return BigInteger::compare(twice, s) >= 0 ? digit + 1 : digit;
    }
    return high ? digit + 1 : digit;
}

} // namespace qvmplus
