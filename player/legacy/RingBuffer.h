// A byte ring of a fixed size. One byte always stays free, so the ring holds
// at most size - 1 bytes; a write that does not fit is refused whole.
#pragma once

#include <cstdint>

#include "bytes/Ring.h"

namespace player {

class RingBuffer {
public:
    // size 0 or an allocation failure make a ring that holds nothing.
    explicit RingBuffer(int32_t size);
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // n, or 0 when the n bytes do not fit.
    int32_t write(const uint8_t* source, int32_t n);
    // Up to n available bytes into destination; they leave the ring only
    // when consume is set.
    int32_t read(uint8_t* destination, int32_t n, bool consume);
    // Up to n bytes from offset bytes past the read position, without
    // consuming; 0 for an offset below 0 or at or past the available bytes.
    int32_t peek(uint8_t* destination, int32_t offset, int32_t n) const;
    int32_t available() const { return int32_t(ring_.size()); }
    int32_t size() const { return size_; }

private:
    bytes::Ring<uint8_t> ring_;
    int32_t size_ = 0;
};

} // namespace player
