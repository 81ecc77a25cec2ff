#include "player/legacy/QvfWriter.h"
#include "bytes/ByteOrder.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace player {

namespace {

// The bits needed for the magnitude of v (0 for 0).
uint32_t significantBits(uint64_t v) {
    uint32_t bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

uint64_t magnitude(int32_t v) {
    return v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v);
}

} // namespace

QvfWriter::~QvfWriter() {
    std::free(buffer_);
}

bool QvfWriter::reserve(size_t n) {
    if (n > kMaxLength - length_) return false;
    const size_t needed = length_ + n;
    if (capacity_ >= needed) return true;
    size_t capacity = capacity_ <= 65536 ? capacity_ * 2 : capacity_ + 65536;
    if (capacity < 256) capacity = 256;
    if (capacity < needed) capacity = needed + 1024;
    if (capacity > kMaxLength) capacity = kMaxLength;
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (!buffer) return false;
    if (length_) std::memcpy(buffer, buffer_, length_);
    std::free(buffer_);
    buffer_ = buffer;
    capacity_ = capacity;
    return true;
}

void QvfWriter::append(uint8_t byte) {
    if (reserve(1)) buffer_[length_++] = byte;
}

void QvfWriter::writeU8(uint8_t value) {
    flushBits();
    append(value);
}

void QvfWriter::writeU16(uint16_t value) {
    flushBits();
    if (!reserve(2)) return;
    bytes::storeLe16(buffer_ + length_, value);
    length_ += 2;
}

void QvfWriter::writeU32(uint32_t value) {
    flushBits();
    if (!reserve(4)) return;
    bytes::storeLe32(buffer_ + length_, value);
    length_ += 4;
}

void QvfWriter::writeBytes(const uint8_t* bytes, size_t count) {
    flushBits();
    if (!count || !reserve(count)) return;
    std::memcpy(buffer_ + length_, bytes, count);
    length_ += count;
}

void QvfWriter::writeBits(uint32_t value, uint32_t n) {
    if (n == 0) return;
    if (n > 32) n = 32;
    uint64_t bits = n == 32 ? value : value & ((1u << n) - 1);
    while (n >= freeBits_) {
        n -= freeBits_;
        const uint32_t top = uint32_t(bits >> n) & ((1u << freeBits_) - 1);
        append(uint8_t((pendingBits_ << freeBits_) | top));
        pendingBits_ = 0;
        freeBits_ = 8;
        bits &= n == 0 ? 0 : (uint64_t(1) << n) - 1;
    }
    if (n) {
        pendingBits_ = (pendingBits_ << n) | uint32_t(bits);
        freeBits_ -= n;
    }
}

void QvfWriter::flushBits() {
    if (freeBits_ == 8) return;
    append(uint8_t(pendingBits_ << freeBits_));
    pendingBits_ = 0;
    freeBits_ = 8;
}

bool QvfWriter::writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    uint64_t m = magnitude(xmin);
    for (int32_t v : {xmax, ymin, ymax})
        if (magnitude(v) > m) m = magnitude(v);
    uint32_t width = significantBits(m) + 1;
    if (width < 15) width = 15;
    if (width > 31) return false; // the width field has 5 bits
    flushBits();
    writeBits(width, 5);
    for (int32_t v : {xmin, xmax, ymin, ymax}) writeBits(uint32_t(v), width);
    flushBits();
    return true;
}

void QvfWriter::writeStraightEdge(int32_t delta, bool vertical) {
    int64_t rest = delta;
    for (;;) {
        const int64_t part = rest > 32767 ? 32767 : rest < -32767 ? -32767 : rest;
        rest -= part;
        // A field of at least 2 bits: the record stores the width minus 2.
        uint32_t width = significantBits(part < 0 ? uint64_t(-part) : uint64_t(part)) + 1;
        if (width < 2) width = 2;
        writeBits(1, 1); // an edge record
        writeBits(1, 1); // straight
        writeBits(width - 2, 4);
        writeBits(0, 1); // not a general line
        writeBits(vertical ? 1 : 0, 1);
        writeBits(uint32_t(int32_t(part)), width);
        if (rest == 0) break;
    }
}

void QvfWriter::writeTwipsScaleMatrix() {
    writeBits(1, 1);  // scale present
    writeBits(22, 5); // field width
    writeBits(20 << 16, 22);
    writeBits(20 << 16, 22);
    writeBits(0, 1); // no rotation
    writeBits(0, 5); // no translation
    flushBits();
}

void QvfWriter::beginTag(uint16_t code, bool longForm) {
    flushBits();
    code_ = code;
    longForm_ = longForm;
    tagStart_ = length_;
    const size_t header = longForm ? 6 : 2;
    if (!reserve(header)) return;
    std::memset(buffer_ + length_, 0, header);
    length_ += header;
}

bool QvfWriter::writeTagHeader() {
    flushBits();
    size_t header = longForm_ ? 6 : 2;
    if (length_ < tagStart_ + header) { // the header's room could not be had
        length_ = tagStart_;
        code_ = 0;
        return false;
    }
    size_t body = length_ - tagStart_ - header;
    if (!longForm_ && body >= 63) {
        // The short form cannot say 63 or more: move the body up 4 bytes.
        if (!reserve(4)) {
            length_ = tagStart_;
            code_ = 0;
            return false;
        }
        std::memmove(buffer_ + tagStart_ + 6, buffer_ + tagStart_ + 2, body);
        length_ += 4;
        longForm_ = true;
        header = 6;
    }
    uint8_t* at = buffer_ + tagStart_;
    const uint16_t word = uint16_t((code_ << 6) | (longForm_ ? 63 : body));
    at[0] = uint8_t(word);
    at[1] = uint8_t(word >> 8);
    if (longForm_)
        for (int i = 0; i < 4; ++i) at[2 + i] = uint8_t(uint32_t(body) >> (8 * i));
    code_ = 0;
    return true;
}

void QvfWriter::patchU32(size_t offset, uint32_t value) {
    if (offset > length_ || length_ - offset < 4) return;
    for (int i = 0; i < 4; ++i) buffer_[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

void QvfWriter::patchU16(size_t offset, uint16_t value) {
    if (offset > length_ || length_ - offset < 2) return;
    buffer_[offset] = uint8_t(value);
    buffer_[offset + 1] = uint8_t(value >> 8);
}

} // namespace player
