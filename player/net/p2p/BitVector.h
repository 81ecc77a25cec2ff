// A resizable vector of bits (the group layer's availability maps): bit i in
// byte i / 8 under 1 << (i % 8). The storage is exactly ceil(bits / 8) bytes
// and the bits past the count in the last byte are always 0, so the bytes can
// be sent as they stand.
#pragma once

#include <cstdint>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class BitVector : public RefObject {
public:
    explicit BitVector(uint32_t bits = 0);
    // 8 × count bits holding the bytes; null bytes with a count give an
    // empty vector.
    BitVector(const void* bytes, uint32_t count);
    ~BitVector() override;

    int resize(uint32_t bits);
    int assignBytes(const void* bytes, uint32_t count);
    uint32_t byteLength() const { return uint32_t((uint64_t(bitCount_) + 7) / 8); }
    uint32_t bitCount() const { return bitCount_; }
    const uint8_t* bytes() const { return bytes_; }
    // The value comes first, the index second.
    int setBit(int value, uint32_t index);
    int testBit(uint32_t index) const;

private:
    uint8_t* bytes_ = nullptr;
    uint32_t bitCount_ = 0;
};

} // namespace rtmfp
