#include "vm/core/BigInteger.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qvmplus {

namespace {

[[noreturn]] void capacityExceeded() {
    std::fputs("BigInteger: capacity exceeded\n", stderr);
    std::abort();
}

} // namespace

void BigInteger::setNumWords(int32_t count) {
    if (count > kMaxWords) capacityExceeded();
    numWords = count;
}

void BigInteger::trim() {
    while (numWords > 1 && words[numWords - 1] == 0) --numWords;
}

void BigInteger::setFromInteger(uint64_t value) {
    words[0] = static_cast<uint32_t>(value);
    words[1] = static_cast<uint32_t>(value >> 32);
    numWords = words[1] ? 2 : 1;
}

void BigInteger::setFromDouble(double x) {
    int exponent = 0;
    double fraction = std::frexp(x, &exponent);
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    BigInteger m;
    m.setFromInteger(mantissa);
    int32_t shift = exponent - 53;
    if (shift >= 0) {
        shiftLeft(m, shift, *this);
    } else {
        shiftRight(m, -shift, *this);
    }
}

void BigInteger::setPowerOfTen(int32_t power) {
    setFromInteger(1);
    multiplyByPowerOfTen(power);
}

void BigInteger::copyFrom(const BigInteger& src, int32_t first, int32_t count) {
    setNumWords(count);
    std::memcpy(words, src.words + first, sizeof(uint32_t) * static_cast<size_t>(count));
}

int32_t BigInteger::compare(const BigInteger& a, const BigInteger& b) {
    if (a.numWords != b.numWords) return a.numWords > b.numWords ? 1 : -1;
    for (int32_t i = a.numWords - 1; i >= 0; --i) {
        if (a.words[i] != b.words[i]) return a.words[i] > b.words[i] ? 1 : -1;
    }
    return 0;
}

void BigInteger::multiplyAndAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int32_t i = 0; i < numWords; ++i) {
        uint64_t product = static_cast<uint64_t>(words[i]) * factor + carry;
        words[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry) {
        if (numWords >= kMaxWords) capacityExceeded();
        words[numWords++] = static_cast<uint32_t>(carry);
    }
    trim();
}

void BigInteger::multiplyByPowerOfTen(int32_t power) {
    while (power >= 9) {
        multiplyAndAdd(1000000000u, 0);
        power -= 9;
    }
    static const uint32_t kSmall[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (power > 0) multiplyAndAdd(kSmall[power], 0);
}

void BigInteger::shiftLeftInPlace(int32_t bits) {
    if (isZero() || bits == 0) return;
    int32_t wordShift = bits >> 5;
    int32_t bitShift = bits & 31;
    int32_t count = numWords + wordShift + 1;
    if (count > kMaxWords) {
        // The top word may stay empty; only fail when it would be needed.
        if (count - 1 > kMaxWords || (bitShift && (words[numWords - 1] >> (32 - bitShift)) != 0)) {
            capacityExceeded();
        }
    }
    int32_t oldCount = numWords;
    uint32_t top = bitShift ? words[oldCount - 1] >> (32 - bitShift) : 0;
    for (int32_t i = oldCount - 1; i >= 0; --i) {
        uint32_t low = (bitShift && i > 0) ? words[i - 1] >> (32 - bitShift) : 0;
        words[i + wordShift] = bitShift ? (words[i] << bitShift) | low : words[i];
    }
    for (int32_t i = 0; i < wordShift; ++i) words[i] = 0;
    numWords = oldCount + wordShift;
    if (top) words[numWords++] = top;
}

void BigInteger::multiply(const BigInteger& a, const BigInteger& b, BigInteger& result) {
    int32_t count = a.numWords + b.numWords;
    if (count > kMaxWords) {
        // The exact product may still fit in one word less.
        if (count - 1 > kMaxWords) capacityExceeded();
    }
    int32_t limit = count > kMaxWords ? kMaxWords : count;
    std::memset(result.words, 0, sizeof(uint32_t) * static_cast<size_t>(limit));
    for (int32_t i = 0; i < a.numWords; ++i) {
        uint64_t carry = 0;
        uint64_t ai = a.words[i];
        for (int32_t j = 0; j < b.numWords; ++j) {
            uint64_t t = ai * b.words[j] + result.words[i + j] + carry;
            result.words[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        int32_t k = i + b.numWords;
        if (k < limit) {
            result.words[k] = static_cast<uint32_t>(carry);
        } else if (carry) {
            capacityExceeded();
        }
    }
    result.numWords = limit;
    result.trim();
}

void BigInteger::shiftLeft(const BigInteger& src, int32_t n, BigInteger& dst) {
    dst.copyFrom(src, 0, src.numWords);
    dst.shiftLeftInPlace(n);
}

void BigInteger::shiftRight(const BigInteger& src, int32_t n, BigInteger& dst) {
    int32_t wordShift = n >> 5;
    int32_t bitShift = n & 31;
    if (wordShift >= src.numWords) {
        dst.setFromInteger(0);
        return;
    }
    int32_t count = src.numWords - wordShift;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t low = src.words[i + wordShift];
        uint32_t high = (i + wordShift + 1 < src.numWords) ? src.words[i + wordShift + 1] : 0;
        dst.words[i] = bitShift ? (low >> bitShift) | (high << (32 - bitShift)) : low;
    }
    dst.numWords = count;
    dst.trim();
}

void BigInteger::subtractInPlace(const BigInteger& smaller) {
    int64_t borrow = 0;
    for (int32_t i = 0; i < numWords; ++i) {
        int64_t t = static_cast<int64_t>(words[i]) - borrow -
                    (i < smaller.numWords ? static_cast<int64_t>(smaller.words[i]) : 0);
        borrow = t < 0 ? 1 : 0;
        words[i] = static_cast<uint32_t>(t + (borrow << 32));
    }
    trim();
}

void BigInteger::addOrSubtract(const BigInteger& a, const BigInteger& b, bool add, BigInteger& result) {
    if (add) {
        const BigInteger& longer = a.numWords >= b.numWords ? a : b;
        const BigInteger& shorter = a.numWords >= b.numWords ? b : a;
        uint64_t carry = 0;
        for (int32_t i = 0; i < longer.numWords; ++i) {
            uint64_t t = static_cast<uint64_t>(longer.words[i]) +
                         (i < shorter.numWords ? shorter.words[i] : 0) + carry;
            result.words[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        result.numWords = longer.numWords;
        if (carry) {
            if (result.numWords >= kMaxWords) capacityExceeded();
            result.words[result.numWords++] = 1;
        }
        return;
    }
    int32_t order = compare(a, b);
    if (order == 0) {
        result.setFromInteger(0);
        return;
    }
    const BigInteger& larger = order > 0 ? a : b;
    const BigInteger& smaller = order > 0 ? b : a;
    result.copyFrom(larger, 0, larger.numWords);
    result.subtractInPlace(smaller);
}

uint32_t BigInteger::divideInPlace(const BigInteger& divisor) {
    int32_t order = compare(*this, divisor);
    if (order < 0) return 0;
    if (order == 0) {
        setFromInteger(0);
        return 1;
    }
    // Estimate from the top 64 bits of both, aligned to the divisor's top word;
    // the estimate is never above the true quotient by more than a few units.
    // From the top 64 bits of this against the divisor's top word plus one,
    // the estimate never exceeds the quotient; with the divisor's top bit set
    // (as the digit generator keeps it) it is at most two below.
    int32_t top = divisor.numWords - 1;
    uint64_t n = words[top];
    if (numWords > divisor.numWords) n |= static_cast<uint64_t>(words[top + 1]) << 32;
    uint64_t q = n / (static_cast<uint64_t>(divisor.words[top]) + 1);
    if (q > 0) {
        // this -= q * divisor in one pass; q * divisor <= this, so no borrow is left.
        uint64_t carry = 0;
        int64_t borrow = 0;
        for (int32_t i = 0; i < numWords; ++i) {
            uint64_t product = (i < divisor.numWords ? q * divisor.words[i] : 0) + carry;
            carry = product >> 32;
            int64_t t = static_cast<int64_t>(words[i]) - static_cast<int64_t>(product & 0xFFFFFFFFu) - borrow;
            borrow = t < 0 ? 1 : 0;
            words[i] = static_cast<uint32_t>(t + (borrow << 32));
        }
        trim();
    }
    while (compare(*this, divisor) >= 0) {
        subtractInPlace(divisor);
        ++q;
    }
    return static_cast<uint32_t>(q);
}

uint32_t BigInteger::divideBySmall(uint32_t divisor) {
    uint64_t remainder = 0;
    for (int32_t i = numWords - 1; i >= 0; --i) {
        uint64_t t = (remainder << 32) | words[i];
        words[i] = static_cast<uint32_t>(t / divisor);
        remainder = t % divisor;
    }
    trim();
    return static_cast<uint32_t>(remainder);
}

int32_t BigInteger::log2() const {
    uint32_t top = words[numWords - 1];
    if (top == 0) return 0;
    return (numWords - 1) * 32 + (31 - __builtin_clz(top));
}

double BigInteger::toDouble() const {
    if (numWords == 1) return static_cast<double>(words[0]);
    if (numWords == 2) {
        // A 64-bit integer converts with one correct rounding.
        return static_cast<double>((static_cast<uint64_t>(words[1]) << 32) | words[0]);
    }
    int32_t bitLength = log2() + 1;
    // Top 64 bits into `mantissa`, everything below into `sticky`.
    int32_t shift = bitLength - 64;
    int32_t wordShift = shift >> 5;
    int32_t bitShift = shift & 31;
    auto wordAt = [&](int32_t i) -> uint64_t { return i >= 0 && i < numWords ? words[i] : 0; };
    uint64_t mantissa;
    uint64_t w0 = wordAt(wordShift), w1 = wordAt(wordShift + 1), w2 = wordAt(wordShift + 2);
    if (bitShift == 0) {
        mantissa = (w1 << 32) | w0;
    } else {
        mantissa = (w2 << (64 - bitShift)) | (w1 << (32 - bitShift)) | (w0 >> bitShift);
    }
    bool sticky = bitShift && (w0 & ((1u << bitShift) - 1)) != 0;
    for (int32_t i = 0; i < wordShift && !sticky; ++i) sticky = words[i] != 0;
    // Round the 64 bits to 53: 11 low bits decide, with the sticky words below.
    uint64_t low = mantissa & 0x7FF;
    mantissa >>= 11;
    bool roundUp = low > 0x400 || (low == 0x400 && (sticky || (mantissa & 1)));
    if (roundUp) ++mantissa;
    return std::ldexp(static_cast<double>(mantissa), shift + 11);
}

} // namespace qvmplus
