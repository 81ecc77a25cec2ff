// A growable set of bit flags; the first 128 bits live inside the object.
#pragma once

#include <cstdint>

namespace HXgc {

class BitSet {
public:
    static constexpr int32_t kInlineWords = 4;

    // Room for at least n bits.
    explicit BitSet(uint32_t bits = 0);
    virtual ~BitSet();
    BitSet(const BitSet&) = delete;
    BitSet& operator=(const BitSet&) = delete;

    void set(uint32_t bit) {
        uint32_t w = bit / 32;
        if (int64_t(w) >= capacity_) {
            setBeyondCapacity(bit);
            return;
        }
        words()[w] |= 1u << (bit % 32);
    }
    bool test(uint32_t bit) const {
        uint32_t w = bit / 32;
        if (int64_t(w) >= capacity_) return false;
        return (words()[w] >> (bit % 32)) & 1;
    }
    void clearAll();
    // Enlarges to n words (n below 2^30, else the too-large abort).
    void grow(int32_t n);

    int32_t capacity() const { return capacity_; }
    bool isInline() const { return capacity_ <= kInlineWords; }

private:
    // Doubles the capacity until it holds the bit, then sets it.
    void setBeyondCapacity(uint32_t bit);
    uint32_t* words() { return isInline() ? store_.inlineWords : store_.heapWords; }
    const uint32_t* words() const { return isInline() ? store_.inlineWords : store_.heapWords; }

    int32_t capacity_ = kInlineWords;
    union {
        uint32_t inlineWords[kInlineWords];
        uint32_t* heapWords;
    } store_;
};

} // namespace HXgc
