#include "player/legacy/RingBuffer.h"

#include <new>

namespace player {

RingBuffer::RingBuffer(int32_t size) {
    if (size <= 0) return;
    try {
        ring_ = bytes::Ring<uint8_t>(size_t(size) - 1);
        size_ = size;
    } catch (const std::bad_alloc&) {
    }
}

int32_t RingBuffer::write(const uint8_t* source, int32_t n) {
    if (n <= 0 || !ring_.write(source, size_t(n))) return 0;
    return n;
}

int32_t RingBuffer::read(uint8_t* destination, int32_t n, bool consume) {
    if (n <= 0) return 0;
    // No destination: the bytes are skipped.
    if (consume) return int32_t(ring_.read(destination, size_t(n)));
    if (destination) return int32_t(ring_.peek(destination, 0, size_t(n)));
    return available() < n ? available() : n;
}

int32_t RingBuffer::peek(uint8_t* destination, int32_t offset, int32_t n) const {
    if (offset < 0 || n <= 0) return 0;
    return int32_t(ring_.peek(destination, size_t(offset), size_t(n)));
}

} // namespace player
