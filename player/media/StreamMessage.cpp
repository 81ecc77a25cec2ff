#include "player/media/StreamMessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/foundation/FatalError.h"

namespace player {

std::atomic<uint64_t> StreamMessage::totalPayloadBytes{0};

namespace {

// n bytes and 4 zero bytes after them.
uint8_t* newBuffer(uint32_t n) {
    auto* b = static_cast<uint8_t*>(std::malloc(size_t(n) + 4));
    if (b) std::memset(b + n, 0, 4);
    return b;
}

} // namespace

StreamMessage::StreamMessage(uint32_t n) : capacity_(n), payload_(newBuffer(n)) {
    // As every allocation the player cannot do without.
    if (!payload_) fatalError("error: out of memory");
    totalPayloadBytes.fetch_add(n, std::memory_order_relaxed);
}

StreamMessage::~StreamMessage() {
    std::free(payload_);
    totalPayloadBytes.fetch_sub(capacity_, std::memory_order_relaxed);
}

StreamMessage* StreamMessage::clone(StreamMessage* into) const {
    if (!into) {
        into = new StreamMessage(capacity_);
    } else if (into->capacity_ < capacity_ && !into->reallocatePayload(capacity_)) {
        return nullptr;
    }
    std::memcpy(into->payload_, payload_, capacity_);
    std::memcpy(into->header_, header_, sizeof header_);
    return into;
}

bool StreamMessage::reallocatePayload(uint32_t n) {
    // In place where the allocator can (large buffers move by remapping,
    // not copying): a message read in growing pieces is not copied at each
    // doubling.
    auto* b = static_cast<uint8_t*>(std::realloc(payload_, size_t(n) + 4));
    if (!b) return false;
    std::memset(b + n, 0, 4);
    payload_ = b;
    totalPayloadBytes.fetch_add(n, std::memory_order_relaxed);
    totalPayloadBytes.fetch_sub(capacity_, std::memory_order_relaxed);
    capacity_ = n;
    return true;
}

bool StreamMessage::resizePayload(uint32_t n) {
    if (n > 0xFFFFFF) return false; // the length field has 24 bits
    if (capacity_ < n && !reallocatePayload(n)) return false;
    setPayloadLength(n);
    return true;
}

bool StreamMessage::appendPayload(const void* bytes, uint32_t n) {
    uint32_t at = payloadLength();
    // In 64 bits: a huge n must not wrap the new length into a small one.
    if (uint64_t(at) + n > 0xFFFFFF || !resizePayload(at + n)) return false;
    if (n) std::memcpy(payload_ + at, bytes, n);
    return true;
}

void StreamMessage::setPayloadLength(uint32_t n) {
    put24(1, n);
}

void StreamMessage::setTimestamp(uint32_t ms) {
    put24(4, ms);
    header_[7] = uint8_t(ms >> 24);
}

int StreamMessage::mediaKind() const {
    int t = header_[0] & 0xDF;
    if (t == 8) return 0;
    if (t == 9) return 1;
    return header_[0] == 23 ? 3 : 2;
}

int StreamMessage::codecId() const {
    int t = header_[0] & 0xDF;
    // An empty buffer reads its zero padding.
    if (t == 8) return payload_[0] >> 4;
    if (t == 9) return payload_[0] & 0xF;
    return -1;
}

} // namespace player
