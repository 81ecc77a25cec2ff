#include "player/net/p2p/UInt256.h"
#include "bytes/ByteOrder.h"

#include <cmath>

namespace rtmfp {

UInt256::UInt256(const uint32_t* eightWords) : words{} {
    if (eightWords)
        for (int i = 0; i < 8; ++i) words[i] = eightWords[i];
}

void UInt256::assign(const UInt256& other) {
    for (int i = 0; i < 8; ++i) words[i] = other.words[i];
}

void UInt256::setZero() {
    for (uint32_t& w : words) w = 0;
}

void UInt256::setOne() {
    setZero();
    words[7] = 1;
}

void UInt256::setHalf() {
    setZero();
    words[0] = 0x80000000u;
}

void UInt256::setMax() {
    for (uint32_t& w : words) w = 0xFFFFFFFFu;
}

void UInt256::fromBytes(UInt256& number, const uint8_t* bytes) {
    for (int i = 0; i < 8; ++i) number.words[i] = bytes::loadBe32(bytes + 4 * i);
}

void UInt256::toBytes(const UInt256& number, uint8_t* out) {
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = uint8_t(number.words[i] >> 24);
        out[4 * i + 1] = uint8_t(number.words[i] >> 16);
        out[4 * i + 2] = uint8_t(number.words[i] >> 8);
        out[4 * i + 3] = uint8_t(number.words[i]);
    }
}

// Each operation reads its arguments into locals first, so that the result
// may share storage with any of them.
void UInt256::add(const UInt256& a, const UInt256& b, UInt256& result) {
    uint32_t sum[8];
    uint64_t carry = 0;
    for (int i = 7; i >= 0; --i) {
        carry += uint64_t(a.words[i]) + b.words[i];
        sum[i] = uint32_t(carry);
        carry >>= 32;
    }
    for (int i = 0; i < 8; ++i) result.words[i] = sum[i];
}

void UInt256::negate(const UInt256& a, UInt256& result) {
    uint32_t out[8];
    uint64_t carry = 1;
    for (int i = 7; i >= 0; --i) {
        carry += uint32_t(~a.words[i]);
        out[i] = uint32_t(carry);
        carry >>= 32;
    }
    for (int i = 0; i < 8; ++i) result.words[i] = out[i];
}

void UInt256::subtract(const UInt256& a, const UInt256& b, UInt256& result) {
    UInt256 negated;
    negate(b, negated);
    add(a, negated, result);
}

void UInt256::halve(const UInt256& a, UInt256& result) {
    uint32_t out[8];
    for (int i = 0; i < 8; ++i) out[i] = a.words[i] >> 1 | (i ? a.words[i - 1] << 31 : 0);
    for (int i = 0; i < 8; ++i) result.words[i] = out[i];
}

void UInt256::distance(const UInt256& a, const UInt256& b, UInt256& result) {
    subtract(a, b, result);
    if (result.words[0] & 0x80000000u) negate(result, result);
}

int UInt256::less(const UInt256& a, const UInt256& b) {
    for (int i = 0; i < 8; ++i)
        if (a.words[i] != b.words[i]) return a.words[i] < b.words[i];
    return 0;
}

int UInt256::equals(const UInt256& a, const UInt256& b) {
    for (int i = 0; i < 8; ++i)
        if (a.words[i] != b.words[i]) return 0;
    return 1;
}

int UInt256::isZero(const UInt256& a) {
    for (uint32_t w : a.words)
        if (w) return 0;
    return 1;
}

int UInt256::notCloserThan(const UInt256& origin, const UInt256& p, const UInt256& q) {
    UInt256 toP, toQ;
    subtract(p, origin, toP);
    subtract(q, origin, toQ);
    return !less(toP, toQ);
}

double UInt256::toFraction(const UInt256& a) {
    double x = 0;
    for (int i = 7; i >= 0; --i) x = (x + a.words[i]) * 0x1p-32;
    return x;
}

void UInt256::fromFraction(UInt256& result, double x) {
    if (!(x > 0)) {
        result.setZero();
        return;
    }
    if (x >= 1) {
        result.setMax();
        return;
    }
    for (uint32_t& word : result.words) {
        double scaled = x * 0x1p32;
        double whole = std::floor(scaled);
        word = uint32_t(whole);
        x = scaled - whole;
    }
}

} // namespace rtmfp
