// The player's render quality and the double-byte tests of the system text
// encoding (PlayerQuality.cpp).
#pragma once

#include <cstdint>

#include "player/core/PlayerPart.h"

namespace player {

class PlayerQuality final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    bool highQuality() const { return highQuality_ != 0; }
    bool bestQuality() const { return bestQuality_ != 0; }
    // Takes the two flags; true when either changed.
    bool setQuality(bool high, bool best);
    // The name of the current quality level: "LOW", "MEDIUM", "HIGH" (or
    // "BEST" with either best-quality flag), "8X8", "16X16"; null for any
    // other level.
    const char* currentQualityName() const;

    // Double-byte system encodings, for the scanners that step over
    // two-byte characters. The encoding numbers are the platform string
    // service's: 1 Japanese, 2 traditional Chinese, 3 Korean and 25
    // simplified Chinese are double-byte.
    static bool isDbcsEncoding(int32_t encoding);
    static bool isDbcsLeadByteIn(int32_t encoding, uint8_t c);
    // The platform's system text encoding (the player's
    // systemTextEncoding), read once and kept.
    bool isDbcsSystemEncoding();
    bool isDbcsLeadByte(uint8_t c);

private:
    uint8_t highQuality_ = 1;
    uint8_t bestQuality_ = 0;
    // The system text encoding once read; -1 before.
    int32_t systemEncoding_ = -1;
};

} // namespace player
