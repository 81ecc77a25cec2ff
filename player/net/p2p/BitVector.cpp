#include "player/net/p2p/BitVector.h"

#include <cstring>

#include "player/foundation/FixedMalloc.h"

namespace rtmfp {

BitVector::BitVector(uint32_t bits) {
    resize(bits);
}

BitVector::BitVector(const void* bytes, uint32_t count) {
    assignBytes(bytes, count);
}

BitVector::~BitVector() {
    player::fixedAllocFree(bytes_);
}

int BitVector::resize(uint32_t bits) {
    if (bits == bitCount_) return 1;
    uint32_t oldBytes = byteLength();
    uint32_t newBytes = uint32_t((uint64_t(bits) + 7) / 8);
    if (newBytes != oldBytes) {
        if (newBytes == 0) {
            player::fixedAllocFree(bytes_);
            bytes_ = nullptr;
        } else {
            auto* fresh = static_cast<uint8_t*>(bytes_ ? player::fixedAllocRealloc(bytes_, newBytes)
                                                       : player::fixedAllocAlloc(newBytes, 1));
            if (!fresh) return 0;
            if (newBytes > oldBytes) std::memset(fresh + oldBytes, 0, newBytes - oldBytes);
            bytes_ = fresh;
        }
    }
    if (newBytes <= oldBytes && newBytes != 0) {
        static const uint8_t kMasks[8] = {0xFF, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F};
        bytes_[newBytes - 1] &= kMasks[bits % 8];
    }
    bitCount_ = bits;
    return 1;
}

int BitVector::assignBytes(const void* bytes, uint32_t count) {
    if (!bytes && count) return 0;
    if (count > UINT32_MAX / 8) return 0;
    if (!resize(8 * count)) return 0;
    if (count) std::memcpy(bytes_, bytes, count);
    return 1;
}

int BitVector::setBit(int value, uint32_t index) {
    if (index >= bitCount_) return 0;
    uint8_t mask = uint8_t(1u << (index % 8));
    if (value)
        bytes_[index / 8] |= mask;
    else
        bytes_[index / 8] &= uint8_t(~mask);
    return 1;
}

int BitVector::testBit(uint32_t index) const {
    return index < bitCount_ && (bytes_[index / 8] >> (index % 8) & 1);
}

} // namespace rtmfp
