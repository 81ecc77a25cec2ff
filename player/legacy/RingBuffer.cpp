#include "player/legacy/RingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace player {

RingBuffer::RingBuffer(int32_t size) : buffer_(size > 0 ? new (std::nothrow) uint8_t[size] : nullptr) {
    size_ = buffer_ ? size : 0;
}

RingBuffer::~RingBuffer() {
    delete[] buffer_;
}

int32_t RingBuffer::available() const {
    const int32_t used = write_ - read_;
    return used < 0 ? used + size_ : used;
}

int32_t RingBuffer::write(const uint8_t* source, int32_t n) {
    if (n <= 0 || n >= size_ - available()) return 0;
    const int32_t first = std::min(n, size_ - write_);
    std::memcpy(buffer_ + write_, source, size_t(first));
    std::memcpy(buffer_, source + first, size_t(n - first));
    write_ = (write_ + n) % size_;
    return n;
}

int32_t RingBuffer::copyOut(uint8_t* destination, int32_t from, int32_t n) const {
    const int32_t first = std::min(n, size_ - from);
    std::memcpy(destination, buffer_ + from, size_t(first));
    std::memcpy(destination + first, buffer_, size_t(n - first));
    return n;
}

int32_t RingBuffer::read(uint8_t* destination, int32_t n, bool consume) {
    const int32_t count = std::min(available(), n);
    if (count <= 0) return 0;
    // No destination: the bytes are skipped.
    if (destination) copyOut(destination, read_, count);
    if (consume) read_ = (read_ + count) % size_;
    return count;
}

int32_t RingBuffer::peek(uint8_t* destination, int32_t offset, int32_t n) const {
    const int32_t have = available();
    if (offset < 0 || offset >= have || n <= 0) return 0;
    const int32_t count = std::min(have - offset, n);
    return copyOut(destination, (read_ + offset) % size_, count);
}

} // namespace player
