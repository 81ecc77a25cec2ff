// The player's compatibility record: the VM's 22 switch bits (bits 0 to 21,
// set by the VM's own rule for the level) followed by the player's 44
// switches, bits 24 to 67. A bit numbered past the VM's is the player's:
// bit 38, for one, lets "allComplete" events through.
#pragma once

#include <cstdint>

#include "vm/core/CompatibilityFlags.h"

namespace player {

class PlayerCompatibilityFlags : public qvmplus::CompatibilityFlags {
public:
    static constexpr uint32_t kFirstPlayerBit = 24;
    static constexpr uint32_t kLastPlayerBit = 67;
    // The record's extent in its stored form: 3 VM bytes, 6 player bytes.
    static constexpr uint32_t kRecordBytes = 9;
    // Lets "allComplete" events reach script.
    static constexpr uint32_t kAllCompleteEvents = 38;
    // Font sizes above 127 points (a VM bit, on from level 4).
    static constexpr uint32_t kLargeFontSizes = 8;
    // Text lines of the text engine draw their embedded-font glyphs as the
    // engine's own images; without it (level 1) through a glyph renderer
    // context of the line's node, with advanced anti-aliasing.
    static constexpr uint32_t kTextLineRendering = 29;

    // The player bits of compatibility level L, numbered from bit 0 = record
    // bit 24. No row begins above 11, so level 12 sets level 11's bits.
    static uint64_t playerBitsForLevel(int32_t level) {
        struct Row {
            int32_t above;
            uint32_t first, last;
        };
        static constexpr Row kRows[] = {{1, 24, 29}, {2, 30, 30},  {3, 31, 42}, {4, 43, 50},
                                        {5, 51, 56}, {6, 57, 60},  {7, 61, 62}, {8, 63, 63},
                                        {9, 64, 65}, {10, 66, 66}, {12, 67, 67}};
        uint64_t bits = 0;
        for (const Row& row : kRows)
            if (level > row.above)
                for (uint32_t b = row.first; b <= row.last; b++) bits |= uint64_t(1) << (b - kFirstPlayerBit);
        return bits;
    }
    void initForLevel(int32_t level) {
        initForVersion(level);
        playerBits = playerBitsForLevel(level);
    }
    // Any bit of the record, the VM's or the player's.
    bool isRecordBitSet(uint32_t bit) const {
        if (bit < kFirstPlayerBit) return isSet(bit);
        if (bit > kLastPlayerBit) return false;
        return (playerBits >> (bit - kFirstPlayerBit)) & 1;
    }
    // The stored 9 bytes, least significant bit of byte 0 first.
    void toBytes(uint8_t out[kRecordBytes]) const {
        for (uint32_t i = 0; i < 3; i++) out[i] = uint8_t(bits >> (8 * i));
        for (uint32_t i = 0; i < 6; i++) out[3 + i] = uint8_t(playerBits >> (8 * i));
    }

    uint64_t playerBits = 0;
};

} // namespace player
