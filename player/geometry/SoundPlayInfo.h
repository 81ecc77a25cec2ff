// The sound-start record of the mixer, read from a content file's sound-info
// records: sync flags, in and out points, loop count and up to eight volume
// envelope points.
#pragma once

#include <cstdint>

namespace player {

struct SoundEnvelopePoint {
    uint32_t position = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

struct SoundPlayInfo {
    static constexpr int kMaxEnvelopePoints = 8;

    // The high nibble of the record's flags byte (0x2 stop, 0x1 no multiple).
    uint8_t syncFlags = 0;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loopCount = 0;
    uint8_t envelopeCount = 0;
    SoundEnvelopePoint envelope[kMaxEnvelopePoints];
};

} // namespace player
