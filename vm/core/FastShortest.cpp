// Shortest digits in 64-bit arithmetic: the value and its interval of
// reading-back are scaled by a cached power of ten into fixed point, digits
// are taken from the scaled upper bound, and the last digit is moved down
// towards the value while that brings it closer. Every step carries an error
// bound; when the bound leaves the choice of length or last digit open, the
// answer is left to the exact generator.
#include <cmath>
#include <cstring>

#include "vm/core/BigInteger.h"
#include "vm/core/DigitGenerator.h"

namespace qvmplus {

namespace {

struct DiyFp {
    uint64_t f;
    int32_t e;
};

DiyFp multiply(DiyFp a, DiyFp b) {
    unsigned __int128 p = static_cast<unsigned __int128>(a.f) * b.f + (uint64_t{1} << 63);
    return {static_cast<uint64_t>(p >> 64), a.e + b.e + 64};
}

DiyFp normalize(DiyFp x) {
    int32_t shift = __builtin_clzll(x.f);
    return {x.f << shift, x.e - shift};
}

// 10^k for k = -348, -340, ..., 340 as 64-bit significands rounded to nearest.
struct CachedPowers {
    static constexpr int32_t kFirst = -348;
    static constexpr int32_t kStep = 8;
    static constexpr int32_t kCount = 87;
    DiyFp powers[kCount];

    CachedPowers() {
        for (int32_t i = 0; i < kCount; ++i) powers[i] = compute(kFirst + i * kStep);
    }

    static DiyFp compute(int32_t k) {
        BigInteger p;
        p.setPowerOfTen(k < 0 ? -k : k);
        int32_t bits = p.log2() + 1;
        uint64_t f;
        int32_t e;
        bool roundUp;
        if (k >= 0) {
            // The top 64 bits of 10^k and the bit below them.
            int32_t shift = bits - 64;
            if (shift <= 0) {
                uint64_t exact =
                    p.numWords > 1 ? static_cast<uint64_t>(p.words[1]) << 32 | p.words[0] : p.words[0];
                f = exact << -shift;
                e = shift;
                roundUp = false;
            } else {
                BigInteger top;
                BigInteger::shiftRight(p, shift - 1, top);
                uint64_t t65 = static_cast<uint64_t>(top.words[1]) << 32 | top.words[0];
                uint64_t high = top.numWords > 2 ? top.words[2] : 0;
                roundUp = (t65 & 1) != 0;
                f = (high << 63) | (t65 >> 1);
                e = shift;
            }
        } else {
            // 65 quotient bits of 2^(bits + 64) / 10^-k by long division.
            BigInteger r, next;
            r.setFromInteger(1);
            r.shiftLeftInPlace(bits);
            uint64_t q = 0;
            for (int32_t i = 0; i < 64; ++i) {
                q <<= 1;
                if (BigInteger::compare(r, p) >= 0) {
                    BigInteger::addOrSubtract(r, p, false, next);
                    r.copyFrom(next, 0, next.numWords);
                    q |= 1;
                }
                r.shiftLeftInPlace(1);
            }
            roundUp = BigInteger::compare(r, p) >= 0;
            f = q;
            e = -(bits + 63);
        }
        if (roundUp && ++f == 0) {
            f = uint64_t{1} << 63;
            ++e;
        }
        return {f, e};
    }
};

const CachedPowers& cachedPowers() {
    static const CachedPowers powers;
    return powers;
}

// Moves the last digit down while that brings the candidate closer to the
// value; fails when the error bound (unit) leaves the outcome open.
bool roundWeed(char* buffer, int32_t length, uint64_t distanceTooHighW, uint64_t unsafeInterval,
               uint64_t rest, uint64_t tenKappa, uint64_t unit) {
    uint64_t smallDistance = distanceTooHighW - unit;
    uint64_t bigDistance = distanceTooHighW + unit;
    while (rest < smallDistance && unsafeInterval - rest >= tenKappa &&
           (rest + tenKappa < smallDistance || smallDistance - rest >= rest + tenKappa - smallDistance)) {
        buffer[length - 1]--;
        rest += tenKappa;
    }
    if (rest < bigDistance && unsafeInterval - rest >= tenKappa &&
        (rest + tenKappa < bigDistance || bigDistance - rest > rest + tenKappa - bigDistance)) {
        return false;
    }
    return 2 * unit <= rest && rest <= unsafeInterval - 4 * unit;
}

const uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

} // namespace

bool DigitGenerator::fastShortest(double value, char* digits, int32_t* length, int32_t* decimalExponent) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF) return false;
    DiyFp v{(bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52), biased - 1075};

    DiyFp plus = normalize({(v.f << 1) + 1, v.e - 1});
    DiyFp minus =
        v.f == (uint64_t{1} << 52) ? DiyFp{(v.f << 2) - 1, v.e - 2} : DiyFp{(v.f << 1) - 1, v.e - 1};
    minus.f <<= minus.e - plus.e;
    minus.e = plus.e;
    DiyFp w = normalize(v);

    // A cached power that brings w's exponent into [-60, -32].
    const int32_t minExponent = -60 - (w.e + 64);
    double estimate = (minExponent + 63) * 0.30102999566398114;
    int32_t k = static_cast<int32_t>(estimate);
    if (k < estimate) ++k; // ceil
    int32_t index = (-CachedPowers::kFirst + k - 1) / CachedPowers::kStep + 1;
    const DiyFp power = cachedPowers().powers[index];
    const int32_t mk = CachedPowers::kFirst + index * CachedPowers::kStep;

    DiyFp scaledW = multiply(w, power);
    DiyFp low = multiply(minus, power);
    DiyFp high = multiply(plus, power);

    uint64_t unit = 1;
    DiyFp tooLow{low.f - unit, low.e};
    DiyFp tooHigh{high.f + unit, high.e};
    uint64_t unsafeInterval = tooHigh.f - tooLow.f;
    const int32_t shift = -scaledW.e;
    const uint64_t one = uint64_t{1} << shift;
    uint32_t integrals = static_cast<uint32_t>(tooHigh.f >> shift);
    uint64_t fractionals = tooHigh.f & (one - 1);

    int32_t kappa = 1;
    while (kappa < 10 && integrals >= kPowersOfTen[kappa]) ++kappa;
    uint32_t divisor = kPowersOfTen[kappa - 1];

    int32_t n = 0;
    // The rest after an integral digit is at least the fraction bits, so when
    // those alone reach the unsafe interval no integral digit can end the
    // text: write all of them at once.
    if (fractionals >= unsafeInterval) {
        for (int32_t i = kappa - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + integrals % 10);
            integrals /= 10;
        }
        n = kappa;
        kappa = 0;
    }
    while (kappa > 0) {
        // Constant divisors, so that no machine division runs per digit.
        uint32_t digit;
        switch (kappa) {
#define QVM_DIGIT_CASE(k, p)                                                                                 \
    case k:                                                                                                  \
        digit = integrals / p;                                                                               \
        integrals %= p;                                                                                      \
        break;
            QVM_DIGIT_CASE(10, 1000000000u)
            QVM_DIGIT_CASE(9, 100000000u)
            QVM_DIGIT_CASE(8, 10000000u)
            QVM_DIGIT_CASE(7, 1000000u)
            QVM_DIGIT_CASE(6, 100000u)
            QVM_DIGIT_CASE(5, 10000u)
            QVM_DIGIT_CASE(4, 1000u)
            QVM_DIGIT_CASE(3, 100u)
            QVM_DIGIT_CASE(2, 10u)
#undef QVM_DIGIT_CASE
        default:
            digit = integrals;
            integrals = 0;
            break;
        }
        digits[n++] = static_cast<char>('0' + digit);
        --kappa;
        uint64_t rest = (static_cast<uint64_t>(integrals) << shift) + fractionals;
        if (rest < unsafeInterval) {
            if (!roundWeed(digits, n, tooHigh.f - scaledW.f, unsafeInterval, rest,
                           static_cast<uint64_t>(divisor) << shift, unit)) {
                return false;
            }
            goto done;
        }
        divisor /= 10;
    }
    for (;;) {
        fractionals *= 10;
        unit *= 10;
        unsafeInterval *= 10;
        digits[n++] = static_cast<char>('0' + (fractionals >> shift));
        fractionals &= one - 1;
        --kappa;
        if (fractionals < unsafeInterval) {
            if (!roundWeed(digits, n, (tooHigh.f - scaledW.f) * unit, unsafeInterval, fractionals, one,
                           unit)) {
                return false;
            }
            break;
        }
    }
done:
    // digits * 10^(kappa - mk) is the value.
    while (n > 1 && digits[n - 1] == '0') {
        --n;
        ++kappa;
    }
    *length = n;
    *decimalExponent = n + kappa - mk;
    return true;
}

} // namespace qvmplus
