// A position on the groups' ring of 2^256: an unsigned 256-bit number as
// eight 32-bit words, word 0 the most significant; its byte form is 32 bytes
// big-endian. Arithmetic is modulo 2^256, with the result argument last.
#pragma once

#include <cstdint>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class UInt256 : public RefObject {
public:
    UInt256() : words{} {}
    UInt256(const UInt256& other) : RefObject(), words{} { assign(other); }
    // Zero for null.
    explicit UInt256(const uint32_t* eightWords);

    void assign(const UInt256& other);
    UInt256& operator=(const UInt256& other) {
        assign(other);
        return *this;
    }
    void setZero();
    void setOne();
    void setHalf(); // 2^255
    void setMax();  // 2^256 − 1
    static void fromBytes(UInt256& number, const uint8_t* bytes);
    static void toBytes(const UInt256& number, uint8_t* out);

    // The result may be any argument.
    static void add(const UInt256& a, const UInt256& b, UInt256& result);
    static void negate(const UInt256& a, UInt256& result);
    static void subtract(const UInt256& a, const UInt256& b, UInt256& result);
    static void halve(const UInt256& a, UInt256& result);
    // The shorter way round the ring between a and b (2^255 when both ways
    // are equal).
    static void distance(const UInt256& a, const UInt256& b, UInt256& result);

    static int less(const UInt256& a, const UInt256& b);
    static int equals(const UInt256& a, const UInt256& b);
    static int differs(const UInt256& a, const UInt256& b) { return !equals(a, b); }
    static int isZero(const UInt256& a);
    // Going clockwise from origin, q is reached no later than p:
    // (p − origin) ≥ (q − origin).
    static int notCloserThan(const UInt256& origin, const UInt256& p, const UInt256& q);

    // a / 2^256 in [0, 1).
    static double toFraction(const UInt256& a);
    // x ≤ 0 gives zero, x ≥ 1 max.
    static void fromFraction(UInt256& result, double x);

    uint32_t words[8];
};

} // namespace rtmfp
