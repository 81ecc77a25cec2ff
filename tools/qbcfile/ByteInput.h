// A bounds-checked cursor over a QBC block. Every read that would pass the
// end, and every u30 of 2^30 or more, raises FormatError kCorruptQbcError.
#pragma once

#include "bytes/ByteOrder.h"
#include "tools/qbcfile/FormatError.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace qbc {

class ByteInput {
public:
    explicit ByteInput(std::span<const uint8_t> data) : data_(data) {}

    size_t pos() const { return pos_; }
    void seek(size_t p) { pos_ = p; }
    size_t size() const { return data_.size(); }
    size_t left() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    bool atEnd() const { return pos_ >= data_.size(); }
    std::span<const uint8_t> data() const { return data_; }

    [[noreturn]] void fail(int id, const std::string& message) const { throw FormatError(id, pos_, message); }
    [[noreturn]] void failAt(size_t at, int id, const std::string& message) const {
        throw FormatError(id, at, message);
    }

    uint8_t u8() {
        if (pos_ >= data_.size()) fail(errorid::kCorruptQbcError, "read past the end of the block");
        return data_[pos_++];
    }
    uint16_t u16() {
        const uint8_t pair[2] = {u8(), u8()};
        return bytes::loadLe16(pair);
    }
    // Variable-length integer, at most 5 bytes; the fifth byte supplies bits
    // 28 and up, of which only the low 4 survive in 32 bits.
    uint32_t u32() {
        uint32_t result = 0;
        for (int i = 0; i < 5; i++) {
            uint8_t b = u8();
            result |= uint32_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        return result;
    }
    int32_t s32() { return int32_t(u32()); }
    uint32_t u30() {
        size_t at = pos_;
        uint32_t v = u32();
        if (v >= 0x40000000u)
            failAt(at, errorid::kCorruptQbcError, "u30 value " + std::to_string(v) + " is 2^30 or more");
        return v;
    }
    int32_t s24() {
        uint32_t b0 = u8(), b1 = u8(), b2 = u8();
        uint32_t v = b0 | (b1 << 8) | (b2 << 16);
        return int32_t(v << 8) >> 8;
    }
    double d64() {
        if (left() < 8) fail(errorid::kCorruptQbcError, "double needs 8 bytes");
        uint64_t bits = 0;
        for (int i = 0; i < 8; i++) bits |= uint64_t(data_[pos_ + i]) << (8 * i);
        pos_ += 8;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    void skip(size_t n) {
        if (n > left()) fail(errorid::kCorruptQbcError, "skip past the end of the block");
        pos_ += n;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

} // namespace qbc
