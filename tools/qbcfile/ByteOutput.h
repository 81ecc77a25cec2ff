// Appends the QBC encodings (little-endian u16, variable-length u30/s32/u32,
// s24 branch offsets, d64) to a byte vector.
#pragma once

#include "bytes/ByteOrder.h"
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qbc {

class ByteOutput {
public:
    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v) { bytes::appendLe16(bytes_, v); }
    void u32le(uint32_t v) { bytes::appendLe32(bytes_, v); }
    // Variable-length form shared by u30, u32 and s32 (a negative s32 takes 5 bytes).
    void u32(uint32_t v) {
        do {
            uint8_t b = v & 0x7F;
            v >>= 7;
            if (v) b |= 0x80;
            u8(b);
        } while (v);
    }
    void u30(uint32_t v) { u32(v); }
    void s32(int32_t v) { u32(uint32_t(v)); }
    void s24(int32_t v) {
        uint32_t u = uint32_t(v);
        u8(uint8_t(u));
        u8(uint8_t(u >> 8));
        u8(uint8_t(u >> 16));
    }
    void d64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; i++) u8(uint8_t(bits >> (8 * i)));
    }
    void raw(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    void raw(std::string_view s) { raw(s.data(), s.size()); }
    void raw(const std::vector<uint8_t>& v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
    // Overwrites three bytes at `at` with an s24 (branch fix-ups).
    void patchS24(size_t at, int32_t v) {
        uint32_t u = uint32_t(v);
        bytes_[at] = uint8_t(u);
        bytes_[at + 1] = uint8_t(u >> 8);
        bytes_[at + 2] = uint8_t(u >> 16);
    }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace qbc
