// Reading the variable-length unsigned integers of bytecode data: groups of
// 7 bits, low group first, bit 7 of a byte set when another byte follows, at
// most five bytes (of the fifth only the low four bits remain in 32 bits).
#pragma once

#include <cstdint>

namespace qvmplus {

class PackedInteger {
public:
    // Reads one value at cursor and advances it. No bounds are tested: for
    // data the block reader has already validated.
    [[gnu::always_inline]] static uint32_t readU30(const uint8_t*& cursor) {
        const uint32_t value = cursor[0];
        if (value < 0x80) {
            cursor += 1;
            return value;
        }
        return readLongU30(cursor);
    }

    // readU30 past its first byte's test: two bytes or more.
    [[gnu::noinline]] static uint32_t readLongU30(const uint8_t*& cursor) {
        const uint8_t* p = cursor;
        uint32_t value = (p[0] & 0x7F) | uint32_t(p[1]) << 7;
        if (p[1] < 0x80) {
            cursor = p + 2;
            return value;
        }
        value = (value & 0x3FFF) | uint32_t(p[2]) << 14;
        if (p[2] < 0x80) {
            cursor = p + 3;
            return value;
        }
        value = (value & 0x1FFFFF) | uint32_t(p[3]) << 21;
        if (p[3] < 0x80) {
            cursor = p + 4;
            return value;
        }
        value = (value & 0xFFFFFFF) | uint32_t(p[4]) << 28;
        cursor = p + 5;
        return value;
    }

    // The same for data not yet validated: never reads at or past end; a
    // value cut short by end keeps the groups read so far.
    static uint32_t readU30Bounded(const uint8_t*& cursor, const uint8_t* end) {
        uint32_t value = 0;
        for (int shift = 0; shift < 35 && cursor < end; shift += 7) {
            uint8_t b = *cursor++;
            value |= uint32_t(b & 0x7F) << shift;
            if (b < 0x80) break;
        }
        return value;
    }

    // The same for data being validated: false when end cuts the value
    // short. out keeps every bit of the five groups (35), so that a caller can
    // refuse a value wider than 30 bits.
    static bool readU30Checked(const uint8_t*& cursor, const uint8_t* end, uint64_t& out) {
        uint64_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (cursor >= end) return false;
            uint8_t b = *cursor++;
            value |= uint64_t(b & 0x7F) << shift;
            if (b < 0x80) break;
        }
        out = value;
        return true;
    }
};

} // namespace qvmplus
