// The library's byte buffer: packets, keys, certificates, option lists and
// text. A blob either owns a private copy from the fixed-size allocator, views
// the caller's bytes in place, or adopts a block of that allocator; its first
// `init` (direct, or implied by the first growth) decides which, and its
// option bits never change afterwards. Growth reallocates to exactly the new
// length.
#pragma once

#include <cstdint>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class Blob : public RefObject {
public:
    // Option bits kept by the blob.
    static constexpr uint8_t kOwns = 1;          // the destructor frees the bytes
    static constexpr uint8_t kReallocatable = 2; // growing reallocates
    static constexpr uint8_t kCapped = 4;        // length never above capacity

    // Options of `init`: 0 a private copy, 1 a view of the caller's bytes,
    // 3 adopt a fixed-allocator block of fixed size, 7 adopt one that grows;
    // 8 caps the length at the given one.
    static constexpr uint32_t kView = 1;
    static constexpr uint32_t kAdoptOwns = 2;
    static constexpr uint32_t kAdoptGrows = 4;
    static constexpr uint32_t kCap = 8;

    Blob() = default;
    // `init` at once; a refused init leaves the blob empty (see `init`).
    Blob(const void* bytes, uint32_t length, uint32_t options);
    ~Blob() override;

    // 1/0. Refused when contents are attached already, for a view without
    // bytes, and when the allocation fails.
    int init(const void* bytes, uint32_t length, uint32_t options);

    uint8_t* bytes() { return bytes_; }
    const uint8_t* bytes() const { return bytes_; }
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    uint8_t optionBits() const { return bits_; }

    int setLength(uint32_t length);
    int extend(uint32_t count);
    // The source must not lie in this blob's storage; null grows by count
    // bytes left as they come.
    int append(const void* bytes, uint32_t count);
    int appendBlob(const Blob* other);
    // Two lower-case hex characters a byte; null bytes append "0"s.
    int appendHex(const void* bytes, uint32_t count);
    int appendHexOfBlob(const Blob* other);
    // Pairs of hex digits (either case) as bytes; an odd length or another
    // character answers 0 and leaves the blob as it was.
    int appendFromHex(const char* text);

    // Three-way byte order, the shorter side first when one is a prefix.
    int compareBytes(const void* bytes, uint32_t count) const;
    int compare(const Blob* other) const;
    int equalsBytes(const void* bytes, uint32_t count) const;
    int equals(const Blob* other) const;
    uint32_t hash() const;
    // The hash kept from its last computation, for keys of hash-ordered
    // collections (which must not change while stored anyway): the blob's
    // own operations drop it, a write through bytes() does not.
    uint32_t keyHash() const;

private:
    mutable uint32_t keyHash_ = 0;
    mutable bool keyHashKnown_ = false;
    uint8_t* bytes_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint8_t bits_ = 0;
};

// h × 65587 + each byte as a signed 8-bit value, modulo 2^32; 0 for no bytes.
uint32_t hashBytes(const void* bytes, uint32_t count);

} // namespace rtmfp
