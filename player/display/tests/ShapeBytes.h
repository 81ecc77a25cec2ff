// Writes shape records for the tests: bytes, bit fields most significant
// bit first, matrices, style records and edge records.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

struct ShapeBytes {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    int32_t pendingBits = 0;

    ShapeBytes& bits(uint32_t value, int32_t n) {
        for (int32_t i = n - 1; i >= 0; --i) {
            pending = pending << 1 | ((value >> i) & 1);
            if (++pendingBits == 8) {
                bytes.push_back(uint8_t(pending));
                pending = 0;
                pendingBits = 0;
            }
        }
        return *this;
    }
    ShapeBytes& sbits(int32_t value, int32_t n) {
        return bits(uint32_t(value) & ((n == 32) ? ~0u : ((1u << n) - 1)), n);
    }
    ShapeBytes& flush() {
        if (pendingBits) bits(0, 8 - pendingBits);
        return *this;
    }
    ShapeBytes& u8(uint8_t v) {
        flush();
        bytes.push_back(v);
        return *this;
    }
    ShapeBytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    ShapeBytes& rgb(uint8_t r, uint8_t g, uint8_t b) { return u8(r).u8(g).u8(b); }
    ShapeBytes& rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return rgb(r, g, b).u8(a); }
    // A matrix with scales sx, sy (16.16) and a translation; 20-bit fields.
    ShapeBytes& matrix(int32_t sx = 0x10000, int32_t sy = 0x10000, int32_t tx = 0, int32_t ty = 0) {
        flush();
        const bool scaled = sx != 0x10000 || sy != 0x10000;
        bits(scaled, 1);
        if (scaled) bits(24, 5).sbits(sx, 24).sbits(sy, 24);
        bits(0, 1);
        bits(20, 5).sbits(tx, 20).sbits(ty, 20);
        return flush();
    }
    // The style-change record: move-to (when move), fill 0, fill 1, line.
    ShapeBytes& styleChange(int32_t flags, int32_t x, int32_t y, int32_t f0, int32_t f1, int32_t line,
                            int32_t fillBits, int32_t lineBits) {
        bits(0, 1).bits(uint32_t(flags), 5);
        if (flags & 1) bits(16, 5).sbits(x, 16).sbits(y, 16);
        if (flags & 2) bits(uint32_t(f0), fillBits);
        if (flags & 4) bits(uint32_t(f1), fillBits);
        if (flags & 8) bits(uint32_t(line), lineBits);
        return *this;
    }
    // A general straight edge with 16-bit fields.
    ShapeBytes& line(int32_t dx, int32_t dy) {
        return bits(1, 1).bits(1, 1).bits(14, 4).bits(1, 1).sbits(dx, 16).sbits(dy, 16);
    }
    ShapeBytes& curve(int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
        return bits(1, 1).bits(0, 1).bits(14, 4).sbits(cx, 16).sbits(cy, 16).sbits(ax, 16).sbits(ay, 16);
    }
    ShapeBytes& end() { return bits(0, 6).flush(); }
    int32_t size() const { return int32_t(bytes.size()); }
};

} // namespace player
