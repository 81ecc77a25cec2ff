// A bounds-checked cursor over a QBC block, held in the byte toolkit's
// cursor. Every read that would pass the end, and every u30 of 2^30 or
// more, raises FormatError kCorruptQbcError. A fixed-width value cut short
// is reported where its bytes run out (the end of the block), as a read a
// byte at a time would report it.
#pragma once

#include "bytes/ByteCursor.h"
#include "tools/qbcfile/FormatError.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace qbc {

class ByteInput {
public:
    explicit ByteInput(std::span<const uint8_t> data) : data_(data), cur_(data.data(), data.size()) {}

    size_t pos() const { return cur_.position(); }
    size_t size() const { return cur_.size(); }
    size_t left() const { return cur_.remaining(); }
    bool atEnd() const { return cur_.atEnd(); }
    std::span<const uint8_t> data() const { return data_; }

    [[noreturn]] void fail(int id, const std::string& message) const {
        throw FormatError(id, pos(), message);
    }
    [[noreturn]] void failAt(size_t at, int id, const std::string& message) const {
        throw FormatError(id, at, message);
    }

    uint8_t u8() {
        need(1, "read past the end of the block");
        return cur_.u8();
    }
    uint16_t u16() {
        need(2, "read past the end of the block");
        return cur_.le16();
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
        size_t at = pos();
        uint32_t v = u32();
        if (v >= 0x40000000u)
            failAt(at, errorid::kCorruptQbcError, "u30 value " + std::to_string(v) + " is 2^30 or more");
        return v;
    }
    int32_t s24() {
        need(3, "read past the end of the block");
        return bytes::signExtend24(cur_.le24());
    }
    double d64() {
        if (!cur_.fits(8)) fail(errorid::kCorruptQbcError, "double needs 8 bytes");
        uint64_t bits = cur_.le64();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    void skip(size_t n) {
        if (!cur_.fits(n)) fail(errorid::kCorruptQbcError, "skip past the end of the block");
        cur_.skip(n);
    }

private:
    // A value read a byte at a time fails at the end of the block, its
    // leading bytes taken.
    void need(size_t n, const char* message) {
        if (cur_.fits(n)) return;
        cur_.skip(cur_.remaining());
        fail(errorid::kCorruptQbcError, message);
    }

    std::span<const uint8_t> data_;
    bytes::ByteCursor cur_;
};

} // namespace qbc
